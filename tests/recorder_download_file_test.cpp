// The download's temporary file beside its target: nothing at the target changes
// until the recording is complete, and nothing is left behind when it is not.
#include "recorder/DownloadFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <sys/mount.h>

#include "recorder/CompressionRate.h"
#include "tests/support/RecorderSim.h"

namespace lyr::recorder {
namespace {

using test::Bytes;
using test::FilesIn;
using test::ReadAll;

// The values wrap from 255 to 0, so byte i is i modulo 256 and a piece that is lost or moved
// usually shows.
Bytes Counting(size_t size)
{
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

class DownloadFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString target() const { return folder.filePath(QStringLiteral("File1_0Hz.HEX")); }

    QTemporaryDir folder;
};

TEST_F(DownloadFileTest, HiddenBesideTheTargetAndGoneUnlessItReplacesIt)
{
    {
        // The inner scope ends the file's life without replaceTarget, so its destructor has to
        // remove the temporary file before the folder is listed.
        const auto file = DownloadFile::create(target());
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->append(Counting(100)));
        EXPECT_EQ(QFileInfo(file->temporaryName()).absolutePath(), QFileInfo(target()).absolutePath());
        EXPECT_TRUE(QFileInfo(file->temporaryName()).fileName().startsWith(u'.'));
        EXPECT_FALSE(QFileInfo::exists(target()));
    }
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
}

TEST_F(DownloadFileTest, ReplacesAnExistingTargetKeepingItsPermissions)
{
    ASSERT_TRUE(test::WriteAll(target(), "old"));
    ASSERT_TRUE(QFile::setPermissions(target(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto file = DownloadFile::create(target());
    ASSERT_TRUE(file);
    // The odd 17 bytes keep the content from ending exactly at a buffer's end.
    const Bytes content = Counting(3 * DownloadFile::kBufferBytes + 17);
    // In pieces that straddle the buffer's end, and once through reserve/advance.
    for (size_t at = 0; at + 100000 < content.size(); at += 100000)
        ASSERT_TRUE(file->append(std::span(content).subspan(at, 100000)));
    // What the loop left over. This holds while the size is no multiple of 100000: for 200017
    // bytes the loop appends two pieces and 17 remain. An exact multiple would leave the last
    // piece unwritten and rest at 0.
    const size_t rest = content.size() % 100000;
    uint8_t* room = file->reserve(rest);
    ASSERT_NE(room, nullptr);
    std::copy(content.end() - static_cast<std::ptrdiff_t>(rest), content.end(), room);
    // The bytes copied into the reserved room count as content only through this call.
    file->advance(rest);
    // Everything has been handed over, yet the target still reads as before: only replaceTarget
    // may change it.
    EXPECT_EQ(ReadAll(target()), (Bytes{'o', 'l', 'd'}));

    ASSERT_TRUE(file->replaceTarget());

    EXPECT_TRUE(ReadAll(target()) == content);
    constexpr int kOwnerGroupOther = 0x7077;  // Qt's flags; the user bits repeat the owner's
    // Equality, not a test for the owner's bits alone: a right gained by group or others fails
    // too.
    EXPECT_EQ(QFile::permissions(target()) & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QFileInfo(target()).fileName()});
}

TEST_F(DownloadFileTest, HeadersArePatchedInPlace)
{
    const auto file = DownloadFile::create(target());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append(Counting(200)));
    ASSERT_TRUE(file->overwrite(4, Bytes{0xAA, 0xBB}));
    // Two bytes at 199 would end at 201, past the 200 appended, so the patch is refused and must
    // change nothing.
    EXPECT_FALSE(file->overwrite(199, Bytes{1, 2}));
    // Appending goes on at the end, at offset 200, and not behind the patched bytes at offset 6.
    ASSERT_TRUE(file->append(Bytes{0x77}));
    ASSERT_TRUE(file->replaceTarget());

    Bytes expected = Counting(200);
    expected[4] = 0xAA;
    expected[5] = 0xBB;
    expected.push_back(0x77);
    EXPECT_TRUE(ReadAll(target()) == expected);
    EXPECT_EQ(FilesIn(folder.path()).size(), 1);
}

// Names up to the file system's limit of 255 bytes, multi-byte characters too: the
// hidden temporary name beside them stays within the limit.
TEST_F(DownloadFileTest, LongestNamesWork)
{
    const QString ae = QStringLiteral("\u00E4");  // two bytes in UTF-8
    // In bytes these are 243, 250, 255 and 135. The last has only 133 characters, as each of its
    // two umlauts takes two bytes.
    for (const QString& name : {QString(243, u'a'), QString(250, u'b'), QString(251, u'c') + QStringLiteral(".WAV"),
                                QString(126, u'd') + ae + ae + QStringLiteral(".HEX") + u'e'}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString longTarget = folder.filePath(name);
        const auto file = DownloadFile::create(longTarget);
        ASSERT_TRUE(file);
        EXPECT_LE(QFile::encodeName(QFileInfo(file->temporaryName()).fileName()).size(), 255);
        ASSERT_TRUE(file->append(Counting(10)));
        ASSERT_TRUE(file->replaceTarget()) << file->errorString().toStdString();
        EXPECT_TRUE(ReadAll(longTarget) == Counting(10));
        ASSERT_TRUE(QFile::remove(longTarget));
    }
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
}

TEST_F(DownloadFileTest, FolderAsTargetIsRefusedAtOnce)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("File1_0Hz.HEX")));
    QString why;
    // The refusal comes from create itself, with the reason in why, so a caller learns of it
    // before any data is fetched.
    EXPECT_EQ(DownloadFile::create(target(), &why), nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("is a folder"))) << why.toStdString();
    EXPECT_EQ(FilesIn(folder.path()), QStringList()) << "no temporary file";
}

// A file system of 64 KiB: the write that finds it full says why, and nothing is
// left behind. Needs the right to mount (CI runs as root); skipped without it.
TEST_F(DownloadFileTest, FullDiskKeepsTheSystemsReason)
{
    const QString mountPoint = folder.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("small")));
    const QByteArray point = QFile::encodeName(mountPoint);
    if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // A shared_ptr runs its deleter even for a null pointer, so the file system is unmounted on
    // every way out, a failed ASSERT included. The lambda refers to point, which is declared
    // earlier and so outlives it. The unmount also comes before the fixture removes the folder.
    const std::shared_ptr<void> unmount(nullptr, [&point](void*) { ::umount2(point.constData(), MNT_DETACH); });
    const QString full = mountPoint + QStringLiteral("/File1_0Hz.WAV");
    {
        const auto file = DownloadFile::create(full);
        ASSERT_TRUE(file);
        bool written = true;
        // Half a buffer at a time, two buffers in all. Buffered data may meet the full disk only
        // when it is flushed, so the failure can come from an append or from replaceTarget; the
        // test accepts either.
        for (int i = 0; i < 4 && written; ++i)
            written = file->append(Counting(DownloadFile::kBufferBytes / 2));
        if (written)
            written = file->replaceTarget();
        EXPECT_FALSE(written);
        EXPECT_EQ(file->errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    // Checked while the small file system is still mounted; afterwards the mount point would look
    // empty in any case.
    EXPECT_FALSE(QFileInfo::exists(full));
    EXPECT_TRUE(FilesIn(mountPoint).isEmpty());
}

TEST_F(DownloadFileTest, MissingFolderCannotBeWritten)
{
    EXPECT_EQ(DownloadFile::create(folder.filePath(QStringLiteral("missing/File1.WAV"))), nullptr);
}

TEST(CompressionRate, ThreeDecimalsInTheUsersFormat)
{
    EXPECT_EQ(CompressionRateText(4096, 16, QLocale::c()), QStringLiteral("Compression Rate: 1.000"));
    EXPECT_EQ(CompressionRateText(2658, 16, QLocale(QLocale::German)), QStringLiteral("Compression Rate: 0,649"));
    // Sizes beyond 32 bits: 20 GiB out of 4 GiB in.
    EXPECT_EQ(CompressionRateText(uint64_t{20} << 30, uint64_t{1} << 24, QLocale::c()),
              QStringLiteral("Compression Rate: 5.000"));
}

}  // namespace
}  // namespace lyr::recorder
