// Export of the display-copy picture: the bitmap bytes and saving to a file.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "display/PictureFile.h"
#include "display/ScanPicture.h"

namespace lyr {
namespace {

// Checks that a ScanPicture's image turns into the expected bytes of a 24-bit bitmap, and that
// SavePicture puts those bytes, or a PNG, on disk or else returns an error text. The little-endian
// readers and PixelOffset find header fields and pixels by hand; Qt's own decoders then read the
// results back as a second check. The saving tests work in a QTemporaryDir, so each starts with an
// empty folder. The last one uses FileSizeLimit to make a write fail partway.
constexpr int kRowBytes = 2432;
// A row of 810 pixels takes 2430 bytes and is padded to 2432, the next multiple of four; 54 header
// bytes and 490 such rows make 1191734.
constexpr int kFileBytes = 1191734;

// Reads four bytes from `at` on without a length check, so the caller must know that the array is
// long enough.
uint32_t Le32(const QByteArray& bytes, int at)
{
    uint32_t value = 0;
    // Starts with the highest byte, which the later ones push up: 36 2F 12 00 gives 0, 0x12,
    // 0x122F and 0x122F36, which is 1191734. The unsigned cast stops a byte of 0x80 or more from
    // being sign-extended over the others.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

uint16_t Le16(const QByteArray& bytes, int at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Offset of picture pixel (x, y) in the file: rows are stored bottom-up.
int PixelOffset(int x, int y)
{
    // Pixel (7, 9) is in file row 480, at 54 + 480 * 2432 + 21 = 1167435.
    return 54 + (489 - y) * kRowBytes + 3 * x;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, so it shows up as a failed comparison in the
    // calling test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(BitmapFile, HeadersDescribeAn810By490TrueColourBitmap)
{
    ScanPicture picture;
    const QByteArray bytes = BitmapFileBytes(picture.image());
    ASSERT_EQ(bytes.size(), kFileBytes);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(Le32(bytes, 2), uint32_t(kFileBytes));
    EXPECT_EQ(Le32(bytes, 6), 0u);    // reserved
    EXPECT_EQ(Le32(bytes, 10), 54u);  // pixels follow the two headers
    EXPECT_EQ(Le32(bytes, 14), 40u);
    EXPECT_EQ(Le32(bytes, 18), 810u);
    EXPECT_EQ(Le32(bytes, 22), 490u);  // positive: bottom-up
    EXPECT_EQ(Le16(bytes, 26), 1);     // planes
    EXPECT_EQ(Le16(bytes, 28), 24);    // bits per pixel
    EXPECT_EQ(Le32(bytes, 30), 0u);    // no compression
    // The padding counts: 2432 * 490 = 1191680.
    EXPECT_EQ(Le32(bytes, 34), uint32_t(kRowBytes * 490));
    EXPECT_EQ(Le32(bytes, 38), 3780u);  // 96 dpi, whatever the screen
    EXPECT_EQ(Le32(bytes, 42), 3780u);
    EXPECT_EQ(Le32(bytes, 46), 0u);  // no colour table
    EXPECT_TRUE(bytes.mid(54).count('\0') == bytes.size() - 54) << "a fresh picture is all black";
}

TEST(BitmapFile, PixelsAreBlueGreenRedInBottomUpPaddedRows)
{
    ScanPicture picture;
    // On white, every byte of an undrawn pixel is 0xFF, so a misplaced column or a non-zero
    // padding byte can't go unnoticed.
    picture.setFrameColor(Qt::white);
    picture.fillFrame(QSize(810, 490));
    const uint8_t column[] = {0xE0, 0x25};
    picture.drawColumn(7, 9, column);    // 0xE0 at (7, 9), 0x25 at (7, 10)
    picture.drawColumn(809, 489, {column, 1});
    const QByteArray bytes = BitmapFileBytes(picture.image());
    ASSERT_EQ(bytes.size(), kFileBytes);

    // The explicit length is needed: without it the literal would end at its first zero byte.
    EXPECT_EQ(bytes.mid(PixelOffset(7, 9), 3), QByteArray("\xFF\x00\x00", 3));
    EXPECT_EQ(bytes.mid(PixelOffset(7, 10), 3), QByteArray("\x24\x24\x55", 3));  // blue 36, green 36, red 85
    EXPECT_EQ(bytes.mid(PixelOffset(809, 489), 3), QByteArray("\xFF\x00\x00", 3));
    EXPECT_EQ(PixelOffset(809, 489), 54 + 809 * 3) << "the bottom row comes first";
    EXPECT_EQ(bytes.mid(PixelOffset(8, 9), 3), QByteArray("\xFF\xFF\xFF", 3));
    for (int row = 0; row < 490; ++row)
        ASSERT_EQ(bytes.mid(54 + row * kRowBytes + 810 * 3, 2), QByteArray(2, '\0')) << "padding of row " << row;

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes, "BMP"));
    // QImage's comparison includes the format, so the decoded image is converted first.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB888), picture.image());
}

// Draws a block 100 wide and 5 high into the caller's picture and returns that same object, which
// must outlive the reference.
ScanPicture& DrawnPicture(ScanPicture& picture)
{
    const uint8_t column[] = {0xE0, 0x1C, 0x03, 0xFF, 0x25};
    for (int x = 100; x < 200; ++x)
        picture.drawColumn(x, 50, column);
    return picture;
}

TEST(SavePicture, FormatFollowsTheNamesEnding)
{
    struct Case {
        QString name;
        bool png;
    };
    // Only a final ".png" in any case selects PNG; a ".png" further inside the name, or "png"
    // without a dot, gives a bitmap.
    const Case cases[] = {
        {"shot.png", true}, {"shot.PNG", true}, {"shot.Png", true}, {"shot.bmp", false},
        {"shot.BMP", false}, {"shot", false}, {"shot.png.bak", false}, {"png", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScanPicture picture;
    const QImage& image = DrawnPicture(picture).image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        ASSERT_EQ(SavePicture(image, path), std::nullopt);
        const QByteArray bytes = ReadAll(path);
        if (c.png) {
            EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(bytes, "PNG"));
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB888), image);
        } else {
            EXPECT_EQ(bytes, BitmapFileBytes(image));
        }
    }
}

TEST(SavePicture, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.bmp");
    ASSERT_TRUE(WriteAll(path, "an older picture"));
    ScanPicture picture;
    ASSERT_EQ(SavePicture(picture.image(), path), std::nullopt);
    // Appending to the 16 older bytes would give 1191750 instead.
    EXPECT_EQ(ReadAll(path).size(), kFileBytes);
}

TEST(SavePicture, MissingFolderIsReportedWithTheFileAndTheReason)
{
    QTemporaryDir dir;
    // One name for each format, so that both ways of saving have to report the failure.
    for (const char* name : {"no/such/folder/copy.bmp", "no/such/folder/copy.png"}) {
        const QString path = dir.filePath(name);
        ScanPicture picture;
        const std::optional<QString> error = SavePicture(picture.image(), path);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(path)) << error->toStdString();
        EXPECT_TRUE(error->contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << error->toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

// Lets files grow to `bytes` at most, so that a write beyond fails as on a full disk.
// Holds for root too, unlike a write-protected folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // SIGXFSZ ends the process by default; ignored, it lets the write return an error instead.
        // This has to happen before the limit drops.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. The hard one is kept, because an unprivileged process could
        // not raise it again.
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back up first, so the signal is still ignored for as long as the low
        // limit holds.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST(SavePicture, FailedWriteKeepsTheExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.bmp");
    const QByteArray older("an older picture");
    ASSERT_TRUE(WriteAll(path, older));
    ScanPicture picture;

    std::optional<QString> error;
    {
        // 65536 bytes are far fewer than the 1191734 of the bitmap. The limit holds for the whole
        // process, so the block ends it before the checks run.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        error = SavePicture(picture.image(), path);
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(path)) << error->toStdString();
    EXPECT_FALSE(error->contains(QStringLiteral("Unknown error"))) << "the system's reason is passed on";
    EXPECT_EQ(ReadAll(path), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"copy.bmp"}) << "no temporary file is left";
}

}  // namespace
}  // namespace lyr
