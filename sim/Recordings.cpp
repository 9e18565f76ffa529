/*
 * Builds the simulated device's recordings, each a list line, a flags byte, a size in 256-byte
 * units and a closure that fills one block on request. Sample recordings encode their signal on
 * demand and keep a growing table of block start points, so blocks can be fetched in any order.
 * Text is laid out whole when the recording is made, while pictures ask their source for up to
 * eight columns a block. StandardRecordings() assembles the set from these builders.
 */
#include "sim/Recordings.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace lyr::sim {

namespace {

constexpr uint8_t kTextFlags = 0xE0;
constexpr uint8_t kPictureFlags = 0x20;
constexpr int kColumnsPerBlock = 8;
constexpr size_t kFrequencyWidth = 12;
constexpr uint32_t kBlocksPerMebibyte = 1024 * 1024 / kBlockBytes;

// "7,100,000"
std::string WithThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right so that an inserted comma does not shift the places still to come:
    // 7100000 gets commas at 4 and then at 1. Stopping at 0 keeps 100000 from getting a leading
    // comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), 1, ',');
    return digits;
}

// Encodes a signal block by block. Where block i starts in the signal depends on how
// many pairs the blocks before it took, so those start points are remembered (eight
// bytes a block) and found by encoding forward when a later block is asked for first.
class EncodedSignal {
public:
    EncodedSignal(Signal signal, recorder::RecordingFlags flags)
        : signal_(signal)
        , flags_(flags)
    {
    }

    void block(uint32_t index, std::span<uint8_t, kBlockBytes> out)
    {
        Block scratch;
        // Asking for block 3 first encodes blocks 0 to 2 into scratch just to learn how many pairs
        // they take. The last encode also records where block 4 starts, so reading in order
        // encodes a block once.
        while (starts_.size() <= index)
            encode(static_cast<uint32_t>(starts_.size() - 1), scratch);
        encode(index, out);
    }

private:
    // The start of block index must already be in starts_.
    void encode(uint32_t index, std::span<uint8_t, kBlockBytes> out)
    {
        const uint64_t start = starts_[index];
        pairs_.resize(kMaxPairsPerBlock);
        for (size_t i = 0; i < pairs_.size(); ++i)
            pairs_[i] = SignalSample(signal_, flags_.rateExponent(), start + i);
        const size_t used = EncodeBlock(pairs_, flags_, out);
        // Only the last block with a known start extends the table; encoding an earlier one again
        // must not append, or later blocks would start at the wrong pair.
        if (starts_.size() == index + 1u)
            starts_.push_back(start + used);
    }

    // More than any block can take: pairs of 6-bit values in one sub-block.
    static constexpr size_t kMaxPairsPerBlock = (kBlockBytes * 8 - 74) / 12 + 1;

    Signal signal_;
    recorder::RecordingFlags flags_;
    std::vector<uint64_t> starts_{0};
    std::vector<SamplePair> pairs_;
};

// Where column j of a picture block starts: 512 bytes a column with bit 2, a
// 128-byte gap after the fourth column with bit 0, else 480 bytes a column.
size_t ColumnStart(uint8_t flags, int j)
{
    const auto column = static_cast<size_t>(j);
    // Bit 2 wins when both bits are set; eight columns of 512 bytes fill the block exactly.
    if (flags & 0x04)
        return column * 512;
    // Column 4 lands at 4 * 480 + 128 = 2048, the middle of the block.
    if ((flags & 0x01) && j >= kColumnsPerBlock / 2)
        return column * kPictureRows + 128;
    return column * kPictureRows;
}

}  // namespace

Block Recording::block(uint32_t index) const
{
    Block bytes{};
    source(index, bytes);
    return bytes;
}

std::string ListEntryLine(int number, std::string_view kind, std::string_view time, uint64_t frequencyHz)
{
    std::string line = std::to_string(number % 10000);
    line.insert(0, 4 - line.size(), '0');
    line += ' ';
    // A one-letter kind has to come padded, as "A ", or the time moves one place to the left.
    line += kind.substr(0, 2);
    line += ' ';
    line += time.substr(0, 5);
    line.resize(15, ' ');
    const std::string frequency = WithThousands(frequencyHz);
    // The 13 characters so far were padded to 15, and right-aligning the frequency in 12 more
    // gives 27. The min keeps the subtraction from wrapping for a longer number, which is appended
    // uncut.
    line.append(kFrequencyWidth - std::min(kFrequencyWidth, frequency.size()), ' ');
    return line + frequency;
}

Recording SampleRecording(std::string entry, Signal signal, uint8_t flags, uint32_t blocks)
{
    // Held by shared_ptr because std::function copies its closure: copies of the recording then
    // share one table of start points instead of each finding them again.
    auto encoded = std::make_shared<EncodedSignal>(signal, recorder::RecordingFlags{flags});
    return {std::move(entry), flags, blocks * kUnitsPerBlock,
            [encoded](uint32_t index, std::span<uint8_t, kBlockBytes> out) { encoded->block(index, out); }};
}

Recording TextRecording(std::string entry, std::string_view text)
{
    // Rounds up, so 4097 characters take two blocks; an empty text still gets one block of blanks.
    const auto blocks = static_cast<uint32_t>(std::max<size_t>(1, (text.size() + kBlockBytes - 1) / kBlockBytes));
    auto stored = std::make_shared<std::string>(size_t{blocks} * kBlockBytes, ' ');
    // i ^ 3 mirrors the place within a word (0 to 3, 1 to 2). It stays inside the buffer because
    // the length is a multiple of four.
    for (size_t i = 0; i < text.size(); ++i)
        (*stored)[i ^ 3] = text[i];
    return {std::move(entry), kTextFlags, blocks * kUnitsPerBlock,
            [stored](uint32_t index, std::span<uint8_t, kBlockBytes> out) {
                // The index must be below the block count, as the copy reads straight from the
                // stored text.
                std::copy_n(stored->begin() + static_cast<std::ptrdiff_t>(size_t{index} * kBlockBytes), kBlockBytes,
                            out.begin());
            }};
}

Recording PictureRecording(std::string entry, uint8_t flags, int columns, PictureSource picture)
{
    // Only the two layout bits are taken from the caller, so the header flags and ColumnStart()
    // agree on the layout.
    const auto layout = static_cast<uint8_t>(kPictureFlags | (flags & 0x05));
    // 800 columns give 100 blocks, 801 give 101; a negative count is treated as none.
    const auto blocks = static_cast<uint32_t>((std::max(columns, 0) + kColumnsPerBlock - 1) / kColumnsPerBlock);
    return {std::move(entry), layout, blocks * kUnitsPerBlock,
            [layout, columns, picture](uint32_t index, std::span<uint8_t, kBlockBytes> out) {
                // Clears the gaps between columns and, in a last block that is not full, the
                // places of the missing columns.
                std::fill(out.begin(), out.end(), uint8_t{0});
                // Shared by the columns of a block, so a picture source has to set all 480 rows or
                // the column before shows through.
                std::array<uint8_t, kPictureRows> rows{};
                for (int j = 0; j < kColumnsPerBlock; ++j) {
                    const auto column = static_cast<int>(index) * kColumnsPerBlock + j;
                    if (column >= columns)
                        break;
                    picture(column, rows);
                    const size_t start = ColumnStart(layout, j);
                    // Every four rows are stored in reverse.
                    for (size_t row = 0; row < rows.size(); ++row)
                        out[start + (row ^ 3)] = rows[row];
                }
            }};
}

void DefaultPicture(int column, std::span<uint8_t, kPictureRows> rows)
{
    // Black, red, green, yellow, blue, magenta, cyan, white: blue in bits 7-5, green
    // in 4-2, red in 1-0.
    constexpr std::array<uint8_t, 8> kBars{0x00, 0x03, 0x1C, 0x1F, 0xE0, 0xE3, 0xFC, 0xFF};
    // Bars are 100 columns wide: column 400 gives index 4, blue. The clamp keeps the index within
    // the table for columns outside the picture.
    const uint8_t bar = kBars[static_cast<size_t>(std::clamp(column, 0, kPictureColumns - 1) * 8 / kPictureColumns)];
    // Column 400 crosses at row 240 and column 799 at row 479; the inverted bar colour keeps the
    // line visible on every bar.
    const int diagonal = column * kPictureRows / kPictureColumns;
    for (int row = 0; row < kPictureRows; ++row)
        rows[static_cast<size_t>(row)] = row == diagonal ? static_cast<uint8_t>(~bar) : bar;
}

Recording LargeRecording(uint32_t mebibytes)
{
    // At 256 blocks a MiB, the default 64 MiB make 16384 blocks, none of them encoded until asked
    // for.
    return SampleRecording(ListEntryLine(99, "B3", "23:59", 433920000), Signal::TwoTones, 0xC0,
                           mebibytes * kBlocksPerMebibyte);
}

std::vector<Recording> StandardRecordings(const RecordingsOptions& options)
{
    std::vector<Recording> recordings;
    recordings.push_back(SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 4));
    recordings.push_back(SampleRecording(ListEntryLine(2, "B2", "09:20", 145500000), Signal::Chirp, 0x81, 32));
    recordings.push_back(SampleRecording(ListEntryLine(3, "B1", "10:02", 10000000), Signal::TwoTones, 0x44, 3));
    recordings.push_back(SampleRecording(ListEntryLine(4, "A ", "10:30", 198000), Signal::Chirp, 0x00, 2));
    recordings.push_back(SampleRecording(ListEntryLine(5, "A ", "11:45", 6070000), Signal::TwoTones, 0x01, 2));
    recordings.push_back(SampleRecording(ListEntryLine(6, "B3", "12:00", 14200000), Signal::Chirp, 0xC4, 2));
    // Decoded without a WAV header (bit 5), 81920 samples/s.
    recordings.push_back(SampleRecording(ListEntryLine(7, "B1", "12:30", 3500000), Signal::TwoTones, 0x60, 2));
    recordings.push_back(TextRecording(ListEntryLine(8, "T ", "13:00", 0),
                                       "LYR 71 simulated text recording.\r\n"
                                       "Each 32-bit word is stored with its bytes reversed.\r\n"));
    // An empty std::function throws when called, so the default is put in here, before the closure
    // captures it.
    recordings.push_back(PictureRecording(ListEntryLine(9, "S ", "13:10", 0), 0x04, kPictureColumns,
                                          options.picture ? options.picture : PictureSource(DefaultPicture)));
    // Goes last so that the rows of the nine others stay the same with or without it.
    if (options.includeLarge)
        recordings.push_back(LargeRecording());
    return recordings;
}

}  // namespace lyr::sim
