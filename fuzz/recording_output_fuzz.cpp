// What a download makes of its blocks, for any header flags, "Decompress" and "Swap
// L/R": a decoded picture is drawn into the display copy with every column clipped
// to the picture and nothing drawn outside the columns' place; everything else goes
// to a file that, once complete, holds exactly the blocks (raw), each block's words
// reversed (word files), or the decoded samples, behind a WAV header when the kind
// has one.
//
// Input: the flags byte, an options byte (bit 0 decode, bit 1 swap), the number of
// blocks less one, then the blocks' bytes: up to four distinct blocks, repeated in
// turn (zeros when the input ends). Pictures take up to 128 blocks, more columns than
// the picture holds; other kinds take at most 4.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display/ExpandPixel.h"
#include "display/ScanPicture.h"
#include "fuzz/FuzzCheck.h"
#include "recorder/DownloadFile.h"
#include "recorder/RecordingFlags.h"
#include "recorder/RecordingOutput.h"
#include "recorder/SampleDecoder.h"

namespace {

using lyr::ScanPicture;
using lyr::fuzz::Require;
namespace recorder = lyr::recorder;

using Block = std::array<uint8_t, recorder::kBlockBytes>;
using Bytes = std::vector<uint8_t>;

constexpr size_t kDistinctBlocks = 4;
constexpr size_t kMaxFileBlocks = 4;
constexpr size_t kMaxPictureBlocks = 128;  // 1024 columns, more than the picture's 805
constexpr int kBorder = 5;
constexpr int kRows = 480;
constexpr int kColumnsPerBlock = 8;

// Where column j of a picture block starts: 480 bytes per column, 32 more after each
// with bit 2, 128 more after the fourth with only bit 0.
size_t ColumnOffset(recorder::RecordingFlags flags, int j)
{
    const size_t gap = flags.value & 0x04 ? 32u * j : (flags.value & 0x01) && j >= 4 ? 128u : 0u;
    return static_cast<size_t>(j) * kRows + gap;
}

// Not instrumented for coverage: a check of every pixel tells the fuzzer nothing, and
// its compare hooks made up most of a picture's run time.
__attribute__((no_sanitize("coverage"))) void CheckPicture(const QImage& image, const std::vector<Block>& blocks,
                                                           recorder::RecordingFlags flags)
{
    const int drawnEnd = static_cast<int>(std::min<size_t>(ScanPicture::kWidth, kBorder + blocks.size() * kColumnsPerBlock));
    for (int y = 0; y < ScanPicture::kHeight; ++y) {
        const uint8_t* line = image.constScanLine(y);
        for (int x = 0; x < ScanPicture::kWidth; ++x) {
            const uint8_t* pixel = line + 3 * x;
            const bool drawn = x >= kBorder && x < drawnEnd && y >= kBorder && y < kBorder + kRows;
            if (!drawn) {
                // A new picture is black; a pixel byte drawn here would most likely not be.
                Require(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0, "nothing is drawn outside the columns' place");
                continue;
            }
            const int column = x - kBorder;
            const Block& block = blocks[static_cast<size_t>(column / kColumnsPerBlock)];
            const size_t at = ColumnOffset(flags, column % kColumnsPerBlock) + static_cast<size_t>((y - kBorder) ^ 3);
            const lyr::Rgb expected = lyr::ExpandPixel(block[at]);
            Require(pixel[0] == expected.red && pixel[1] == expected.green && pixel[2] == expected.blue,
                    "a column's rows come from its place in the block, four at a time reversed");
        }
    }
}

__attribute__((no_sanitize("coverage"))) Bytes ExpectedFile(const std::vector<Block>& blocks,
                                                             recorder::RecordingFlags flags, bool decode, bool swap)
{
    Bytes expected;
    for (const Block& block : blocks) {
        if (flags.kind() == recorder::RecordingKind::WordText) {
            for (size_t word = 0; word < block.size(); word += 4)
                expected.insert(expected.end(), std::make_reverse_iterator(block.begin() + word + 4),
                                std::make_reverse_iterator(block.begin() + word));
        } else if (!decode) {
            expected.insert(expected.end(), block.begin(), block.end());
        } else {
            static std::array<uint8_t, recorder::kMaxDecodedBlockBytes> samples;
            const size_t bytes = recorder::DecodeBlock(block, flags, swap, samples);
            expected.insert(expected.end(), samples.begin(), samples.begin() + static_cast<ptrdiff_t>(bytes));
        }
    }
    return expected;
}

Bytes ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

void CheckFile(const Bytes& written, const Bytes& expected, recorder::RecordingFlags flags, bool decode,
               uint64_t outputBytes)
{
    const bool wav = decode && flags.kind() == recorder::RecordingKind::Samples;
    Require(written.size() >= expected.size(), "the file holds every block's output");
    const size_t head = written.size() - expected.size();
    Require(std::equal(expected.begin(), expected.end(), written.begin() + static_cast<ptrdiff_t>(head)),
            "the output follows the header unchanged, block after block");
    Require((head > 0) == wav, "only decoded samples of a sample kind have a header");
    if (wav) {
        Require(head >= 12, "a WAV header is at least its RIFF chunk's start");
        const auto tag = [&written](size_t at) { return std::string(written.begin() + at, written.begin() + at + 4); };
        Require((tag(0) == "RIFF" || tag(0) == "RF64") && tag(8) == "WAVE", "the header is a WAV header");
    }
    if (flags.kind() != recorder::RecordingKind::WordText)
        Require(outputBytes == expected.size(), "the output bytes count what the blocks gave");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QTemporaryDir folder;
    if (size < 3)
        return 0;
    const recorder::RecordingFlags flags{data[0]};
    const bool decode = data[1] & 1;
    const bool swap = data[1] & 2;
    const std::span<const uint8_t> content(data + 3, size - 3);

    ScanPicture picture;
    recorder::RecordingOutput output(flags, {decode, swap, false, QString()}, &picture);
    const size_t limit = output.drawsPicture() ? kMaxPictureBlocks : kMaxFileBlocks;
    const size_t count = std::min<size_t>(data[2] + 1u, limit);
    std::vector<Block> distinct(kDistinctBlocks, Block{});
    for (size_t i = 0; i < content.size() && i < kDistinctBlocks * recorder::kBlockBytes; ++i)
        distinct[i / recorder::kBlockBytes][i % recorder::kBlockBytes] = content[i];
    const size_t used = std::clamp<size_t>((content.size() + recorder::kBlockBytes - 1) / recorder::kBlockBytes, 1,
                                           kDistinctBlocks);
    std::vector<Block> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.push_back(distinct[i % used]);

    if (output.drawsPicture()) {
        for (const Block& block : blocks)
            Require(output.store(block), "a picture block is always taken");
        CheckPicture(picture.image(), blocks, flags);
        return 0;
    }

    const QString target = folder.filePath(QStringLiteral("recording.out"));
    auto file = recorder::DownloadFile::create(target);
    Require(file != nullptr, "the output file can be made");
    output.begin(std::move(file), count * 16);
    for (const Block& block : blocks)
        Require(output.store(block), "every block is written");
    Require(output.complete(), "the output completes");
    CheckFile(ReadAll(target), ExpectedFile(blocks, flags, decode, swap), flags, decode, output.outputBytes());
    // A raw copy also describes itself in a sidecar; nothing else is left.
    QStringList expected{QStringLiteral("recording.out")};
    if (!decode)
        expected << QStringLiteral("recording.out.json");
    Require(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name) == expected,
            "no temporary file is left beside the output");
    QFile::remove(folder.filePath(QStringLiteral("recording.out.json")));
    return 0;
}
