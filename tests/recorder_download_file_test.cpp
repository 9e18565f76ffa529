// The download's temporary file beside its target: nothing at the target changes
// until the recording is complete, and nothing is left behind when it is not.
#include "recorder/DownloadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>

#include "recorder/CompressionRate.h"
#include "tests/support/RecorderSim.h"

namespace lyr::recorder {
namespace {

using test::Bytes;
using test::FilesIn;
using test::ReadAll;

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
    const Bytes content = Counting(3 * DownloadFile::kBufferBytes + 17);
    // In pieces that straddle the buffer's end, and once through reserve/advance.
    for (size_t at = 0; at + 100000 < content.size(); at += 100000)
        ASSERT_TRUE(file->append(std::span(content).subspan(at, 100000)));
    const size_t rest = content.size() % 100000;
    uint8_t* room = file->reserve(rest);
    ASSERT_NE(room, nullptr);
    std::copy(content.end() - static_cast<std::ptrdiff_t>(rest), content.end(), room);
    file->advance(rest);
    EXPECT_EQ(ReadAll(target()), (Bytes{'o', 'l', 'd'}));

    ASSERT_TRUE(file->replaceTarget());

    EXPECT_TRUE(ReadAll(target()) == content);
    constexpr int kOwnerGroupOther = 0x7077;  // Qt's flags; the user bits repeat the owner's
    EXPECT_EQ(QFile::permissions(target()) & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QFileInfo(target()).fileName()});
}

TEST_F(DownloadFileTest, HeadersArePatchedOrGrown)
{
    const auto file = DownloadFile::create(target());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append(Counting(200)));
    ASSERT_TRUE(file->overwrite(4, Bytes{0xAA, 0xBB}));
    EXPECT_FALSE(file->overwrite(199, Bytes{1, 2}));
    // The RF64 way: a longer head in front of everything after the old one.
    ASSERT_TRUE(file->replaceHead(44, Bytes(80, 0xEE)));
    ASSERT_TRUE(file->append(Bytes{0x77}));
    ASSERT_TRUE(file->replaceTarget());

    Bytes expected(80, 0xEE);
    const Bytes tail = Counting(200);
    expected.insert(expected.end(), tail.begin() + 44, tail.end());
    expected.push_back(0x77);
    EXPECT_TRUE(ReadAll(target()) == expected);
    EXPECT_EQ(FilesIn(folder.path()).size(), 1);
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
