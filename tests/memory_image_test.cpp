// The memory image: name and number edits, device blocks landing in their slot, and
// memory-slot files.
#include "memory/MemoryImage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/support/QtPrinters.h"

namespace lyr::memory {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Without the i / 256 term the pattern would repeat every 256 bytes, because 13 * 256 is a
// multiple of 256, and a record in the wrong slot would look right. With it each record starts one
// higher than the last: seed 0x5A gives 0x5A at byte 0 and 0x5B at byte 256.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + i / 256);
    return bytes;
}

// A block as the device sends it, counted from its code word.
Bytes Block(uint32_t slot, uint8_t fill)
{
    Bytes block(kBlockBytes, fill);
    block[0] = 16;
    block[1] = block[2] = block[3] = 0;
    // The slot number goes in with its lowest byte first, so 0x01020304 is laid down as 04 03 02
    // 01.
    for (size_t i = 0; i < 4; ++i)
        block[kBlockSlotOffset + i] = static_cast<uint8_t>(slot >> (8 * i));
    return block;
}

TEST(MemoryImage, StartsAsSixtyThreeZeroRecords)
{
    const MemoryImage image;
    ASSERT_EQ(image.bytes().size(), kImageBytes);
    EXPECT_TRUE(std::ranges::all_of(image.bytes(), [](uint8_t b) { return b == 0; }));
    // Slots count from 1, so slot n starts at (n - 1) * 256: slot 63 covers bytes 15872 to 16127.
    // Reading a slot outside 1 to 63 throws, whereas the store calls tested below turn such a slot
    // down through their return value.
    EXPECT_EQ(image.slot(63).data(), image.bytes().data() + 62 * 256);
    EXPECT_THROW(image.slot(0), std::out_of_range);
    EXPECT_THROW(image.slot(64), std::out_of_range);
}

class MemoryEdits : public ::testing::Test {
protected:
    void SetUp() override { image.assign(Pattern(kImageBytes, 0x5A)); }

    // Every byte but those in [from, from + count) is as before.
    void ExpectOnlyChanged(size_t from, size_t count) const
    {
        // The seed must be the one SetUp uses, since the earlier content is computed again here
        // instead of being kept. Bytes inside the range are not compared, so each test checks the
        // new content itself.
        const Bytes before = Pattern(kImageBytes, 0x5A);
        const Bytes now = Copy(image.bytes());
        ASSERT_EQ(now.size(), before.size());
        for (size_t i = 0; i < now.size(); ++i) {
            if (i < from || i >= from + count) {
                ASSERT_EQ(now[i], before[i]) << "byte " << i;
            }
        }
    }
    std::string NameField(int slot) const
    {
        const auto field = image.slot(slot).subspan(kNameOffset, kNameBytes);
        return {field.begin(), field.end()};
    }

    MemoryImage image;
};

TEST_F(MemoryEdits, NamePaddedWithBlanksToSeventeen)
{
    EXPECT_EQ(image.storeName(5, u"Test"), QStringLiteral("Test             "));
    EXPECT_EQ(NameField(5), "Test             ");
    ExpectOnlyChanged(1042, kNameBytes);  // slot 5's name: 4 * 256 + 18; byte 35 untouched
}

TEST_F(MemoryEdits, NameCutToSeventeenBytesOfTheCodePage)
{
    EXPECT_EQ(image.storeName(1, u"Twenty characters!!!"), QStringLiteral("Twenty characters"));
    EXPECT_EQ(NameField(1), "Twenty characters");
    ExpectOnlyChanged(kNameOffset, kNameBytes);

    // Characters outside Windows-1252 become '?'; the cell shows what was stored.
    EXPECT_EQ(image.storeName(2, u"€ Ω"), QStringLiteral(u"€ ?              "));
    // The limit counts bytes of the code page, not of UTF-8: the euro sign is the single byte
    // 0x80, so three characters leave room for 14 blanks.
    EXPECT_EQ(NameField(2), std::string("\x80 ?") + std::string(14, ' '));
}

TEST_F(MemoryEdits, EmptyTextOrNoSlotStoresNothing)
{
    EXPECT_EQ(image.storeName(3, u""), std::nullopt);
    EXPECT_EQ(image.storeName(0, u"Name"), std::nullopt);
    EXPECT_EQ(image.storeName(64, u"Name"), std::nullopt);
    EXPECT_FALSE(image.storeNumber(3, u""));
    EXPECT_FALSE(image.storeNumber(64, u"1"));
    // A count of 0 leaves no byte exempt, so the whole image is compared after all five refused
    // edits.
    ExpectOnlyChanged(0, 0);
}

TEST_F(MemoryEdits, NumberIsC0PlusTheLowBitsOfTheFirstCharacter)
{
    struct Case {
        const char16_t* text;
        uint8_t stored;
    };
    // The low four bits of the first character are kept: 'x' is 0x78 and gives 0xC8, 'A' is 0x41
    // and gives 0xC1, just as the '1' of "12" does. Nothing here turns down a character that is no
    // digit; the grid's typing limits do that.
    const Case cases[] = {{u"7", 0xC7}, {u"12", 0xC1}, {u"x", 0xC8}, {u"A", 0xC1}, {u"0", 0xC0}, {u"9", 0xC9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_TRUE(image.storeNumber(7, c.text));
        EXPECT_EQ(image.slot(7)[kNumberOffset], c.stored);
        ExpectOnlyChanged(6 * 256 + 1, 1);
    }
}

TEST(MemoryBlock, AcceptedOnlyAtExactlyTwoHundredFiftySixBytes)
{
    for (const size_t size : {0, 4, 252, 255, 257, 260}) {
        // The filler 16 is also the code word Block writes, so a wrong first byte cannot be what
        // gets the non-empty inputs refused.
        const Bytes bytes(size, 16);
        EXPECT_FALSE(ParseMemoryBlock(bytes)) << size;
    }
    const Bytes block = Block(0x01020304, 0xEE);
    const auto parsed = ParseMemoryBlock(block);
    ASSERT_TRUE(parsed);
    // Parsing does not check the slot's range; a number far beyond 63 comes through whole, and
    // storeBlock is the one to refuse it.
    EXPECT_EQ(parsed->slot, 0x01020304u);
    // The record points into the block's own bytes instead of holding a copy, so the block must
    // outlive the parsed result. That is why the tests below keep each block in a named variable
    // until it is stored.
    EXPECT_EQ(parsed->record.data(), block.data() + 8);
}

TEST(MemoryBlock, LandsInItsSlotAndKeepsTheLastEightBytes)
{
    MemoryImage image;
    image.assign(Pattern(kImageBytes, 1));
    const Bytes before = Copy(image.bytes());

    // Out of order: slot 9 first, then slot 2.
    for (const uint32_t slot : {9u, 2u}) {
        const Bytes block = Block(slot, static_cast<uint8_t>(0xA0 + slot));
        ASSERT_TRUE(image.storeBlock(*ParseMemoryBlock(block)));
    }
    const Bytes now = Copy(image.bytes());
    for (size_t i = 0; i < now.size(); ++i) {
        const int slot = static_cast<int>(i / 256) + 1;
        // A 256-byte block spends 8 bytes on code word and slot number, which leaves 248 for the
        // record. For slot 9, bytes 2048 to 2295 become 0xA9 and bytes 2296 to 2303 stay as they
        // were.
        const bool fromBlock = (slot == 9 || slot == 2) && i % 256 < kBlockRecordBytes;
        ASSERT_EQ(now[i], fromBlock ? 0xA0 + slot : before[i]) << "byte " << i;
    }
}

TEST(MemoryBlock, SlotOutsideTheImageIsIgnored)
{
    MemoryImage image;
    // 0x01000001 has 1 in its lowest byte and would land in slot 1 if the number were narrowed to
    // a byte; 0xFFFFFFFF would become -1 as a signed int and pass a check of the upper bound
    // alone.
    for (const uint32_t slot : {0u, 64u, 0x01000001u, 0xFFFFFFFFu}) {
        const Bytes block = Block(slot, 0xEE);
        EXPECT_FALSE(image.storeBlock(*ParseMemoryBlock(block))) << slot;
    }
    EXPECT_TRUE(std::ranges::all_of(image.bytes(), [](uint8_t b) { return b == 0; }));
}

class MemoryFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // A failed ASSERT in here ends this helper, not the calling test. The file is closed when out
    // goes out of scope, so its bytes are written out before the image loads it.
    static void Write(const QString& file, const Bytes& bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }
    static Bytes Read(const QString& file)
    {
        QFile in(file);
        // A file that cannot be opened reads as empty, so comparing with non-empty content also
        // shows that the file exists.
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = in.readAll();
        return {data.begin(), data.end()};
    }

    QTemporaryDir dir;
    MemoryImage image;
};

TEST_F(MemoryFiles, LongerFileLoadsWholeAndSavesBackUnchanged)
{
    // 16384 bytes are 256 more than the 63 slots need. The surplus stays in the image and is
    // written back on saving, so bytes() can be longer than kImageBytes.
    const Bytes content = Pattern(16384, 7);
    Write(path("long.Mem"), content);

    ASSERT_TRUE(image.loadFile(path("long.Mem")).ok());
    EXPECT_EQ(Copy(image.bytes()), content);
    EXPECT_EQ(Copy(image.slot(63)), Bytes(content.begin() + 62 * 256, content.begin() + 63 * 256));

    const FileResult saved = image.saveFile(path("copy.Mem"));
    EXPECT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_EQ(Read(path("copy.Mem")), content);
}

TEST_F(MemoryFiles, ShortFileLeavesZeroRecordsBeyondItsEnd)
{
    image.assign(Pattern(kImageBytes, 3));  // what the image held must not show through
    // 300 bytes fill slot 1 and the first 44 bytes of slot 2, so the zeros have to begin in the
    // middle of a record.
    const Bytes content = Pattern(300, 9);
    Write(path("short.Mem"), content);

    ASSERT_TRUE(image.loadFile(path("short.Mem")).ok());
    Bytes expected = content;
    expected.resize(kImageBytes, 0);
    EXPECT_EQ(Copy(image.bytes()), expected);
}

// The zero records that fill up a short file are no slots of it: the image tells how
// many whole slots its source held, so they are never written to the device.
TEST_F(MemoryFiles, ImageKnowsTheWholeSlotsItsSourceHeld)
{
    // An image that has loaded nothing counts as complete, although its records are all zero.
    EXPECT_TRUE(image.holdsAllSlots());
    const struct {
        size_t bytes;
        // The count is the size divided by 256, rounded down and capped at 63: 770 bytes hold 3
        // slots with 2 bytes over, 16127 fall one byte short of the last slot, and 16384 would
        // make 64.
        int wholeSlots;
    } cases[] = {{0, 0}, {255, 0}, {770, 3}, {16127, 62}, {16128, 63}, {16384, 63}};
    for (const auto& file : cases) {
        SCOPED_TRACE(file.bytes);
        Write(path("slots.Mem"), Pattern(file.bytes, 1));
        ASSERT_TRUE(image.loadFile(path("slots.Mem")).ok());
        EXPECT_EQ(image.sourceBytes(), file.bytes);
        EXPECT_EQ(image.wholeSlots(), file.wholeSlots);
        EXPECT_EQ(image.holdsAllSlots(), file.wholeSlots == kSlotCount);
    }
    // A device read fills every slot again.
    image.assign(Bytes(770, 1));
    // After this call the image counts as complete even though assign was given just 770 bytes.
    image.truncateToSlots();
    EXPECT_TRUE(image.holdsAllSlots());
}

TEST_F(MemoryFiles, FailedLoadChangesNothing)
{
    image.assign(Pattern(kImageBytes, 3));
    const Bytes before = Copy(image.bytes());

    const FileResult missing = image.loadFile(path("missing.Mem"));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error.isEmpty());

    // One byte over the limit is enough to be refused, and the message must name the limit.
    Write(path("huge.Mem"), Bytes(size_t(kMaxFileBytes) + 1, 1));
    const FileResult huge = image.loadFile(path("huge.Mem"));
    EXPECT_FALSE(huge.ok());
    EXPECT_TRUE(huge.error.contains(QString::number(kMaxFileBytes))) << huge.error.toStdString();

    // Compared once after both failures, so neither the missing file nor the oversized one may
    // have touched the image.
    EXPECT_EQ(Copy(image.bytes()), before);
}

TEST_F(MemoryFiles, FailedSaveKeepsTheOldFile)
{
    // The name leaves no room for a temporary name beside it, so the new file can
    // never be put in place; the old one must survive whole.
    const QString target = path(QString(250, u'm'));
    const Bytes old = Pattern(100, 5);
    Write(target, old);

    image.assign(Pattern(kImageBytes, 6));
    EXPECT_FALSE(image.saveFile(target).ok());
    EXPECT_EQ(Read(target), old);
    // Hidden files are listed too, so that a temporary file left behind by the failed save would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString(250, u'm')});
}

TEST_F(MemoryFiles, SaveIntoAMissingFolderReportsTheError)
{
    // Saving does not create the folders on the way; the caller gets an error text to show
    // instead.
    const FileResult result = image.saveFile(path("no/such/folder.Mem"));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.isEmpty());
}

}  // namespace
}  // namespace lyr::memory
