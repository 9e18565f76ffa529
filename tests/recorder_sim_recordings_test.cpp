// The simulated recording store, read with the program's own recorder pieces.
#include "sim/Recordings.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder/BlockOutput.h"
#include "recorder/ListEntry.h"
#include "recorder/SampleDecoder.h"
#include "recorder/TargetName.h"
#include "tests/support/QtPrinters.h"

namespace lyr::sim {
namespace {

using recorder::RecordingFlags;
using recorder::RecordingKind;

// Converts byte for byte with the explicit length, so spaces and column positions stay as they are
// in the entry.
QString Entry(const Recording& recording)
{
    return QString::fromLatin1(recording.entry.data(), static_cast<qsizetype>(recording.entry.size()));
}

TEST(SimRecordings, ListLinesKeepTheFieldLayout)
{
    const std::string line = ListEntryLine(1, "B3", "09:15", 7100000);
    // The number is padded to four digits, and the frequency is right-aligned in 14 columns after
    // the time, which makes 27 characters whatever the frequency's size.
    EXPECT_EQ(line, "0001 B3 09:15     7,100,000");
    EXPECT_EQ(recorder::KindCode(QString::fromStdString(line)), "B3");
    EXPECT_EQ(recorder::FrequencyDigits(QString::fromStdString(line)), "7100000");
    // A one-letter kind brings its own trailing space, so the time starts in the same column as
    // after "B3".
    EXPECT_EQ(ListEntryLine(12, "T ", "23:59", 145500000), "0012 T  23:59   145,500,000");
}

TEST(SimRecordings, KindsMatchTheirFlags)
{
    const auto recordings = StandardRecordings();
    // Slot 2 counts recordings with 16 sub-blocks, slot 1 those with 2, and slot 0 the rest.
    std::vector<int> layouts(3);
    // Indexed by the rate exponent, which must therefore stay within 0 to 3.
    std::vector<int> rates(4);
    for (const Recording& recording : recordings) {
        const RecordingFlags flags{recording.flags};
        const QString kind = recorder::KindCode(Entry(recording));
        EXPECT_LE(recording.entry.size(), 27u);
        // The length is a whole number of blocks; no recording ends inside one.
        EXPECT_EQ(recording.units, recording.blockCount() * kUnitsPerBlock);
        switch (flags.kind()) {
        case RecordingKind::Picture: EXPECT_EQ(kind, "S "); break;
        case RecordingKind::WordText: EXPECT_EQ(kind, "T "); break;
        case RecordingKind::Samples:
        case RecordingKind::SamplesNoHeader:
            // The kind code in the list line and the flags state the rate separately, so a
            // recording whose two statements disagree is caught here.
            EXPECT_EQ(recorder::RatePrefix(kind), QString::number(flags.sampleRate()) + "Spls_") << recording.entry;
            ++rates[static_cast<size_t>(flags.rateExponent())];
            ++layouts[flags.subBlockCount() == 16 ? 2 : flags.subBlockCount() == 2 ? 1 : 0];
            break;
        }
    }
    // This counts the slots that stayed at zero, and there must be none. Taking a recording out of
    // the standard store can fail here if it was the only one with its rate or layout.
    EXPECT_EQ(std::count(rates.begin(), rates.end(), 0), 0) << "a rate without a recording";
    EXPECT_EQ(std::count(layouts.begin(), layouts.end(), 0), 0) << "a block layout without a recording";
    EXPECT_TRUE(std::any_of(recordings.begin(), recordings.end(), [](const Recording& r) {
        return RecordingFlags{r.flags}.kind() == RecordingKind::SamplesNoHeader;
    }));
}

// Decodes the first blocks of a recording and compares them with the signal, sample
// by sample and without a gap between blocks.
void ExpectDecodesToItsSignal(const Recording& recording, Signal signal, uint32_t blocks = 3)
{
    const RecordingFlags flags{recording.flags};
    const size_t sampleBytes = static_cast<size_t>(flags.bytesPerSample());
    std::vector<uint8_t> out(recorder::kMaxDecodedBlockBytes);
    // Runs on across the blocks, so a sample lost or repeated at a block boundary puts every later
    // comparison out of step.
    uint64_t n = 0;
    ASSERT_LE(blocks, recording.blockCount());
    for (uint32_t index = 0; index < blocks; ++index) {
        const Block block = recording.block(index);
        const size_t written = recorder::DecodeBlock(block, flags, false, std::span<uint8_t, recorder::kMaxDecodedBlockBytes>(out));
        // Each step is one pair: b comes first and a after it, each with its low byte first.
        for (size_t at = 0; at < written; at += 2 * sampleBytes, ++n) {
            const SamplePair expected = SignalSample(signal, flags.rateExponent(), n);
            uint32_t b = 0;
            uint32_t a = 0;
            for (size_t i = 0; i < sampleBytes; ++i) {
                b |= uint32_t{out[at + i]} << (8 * i);
                a |= uint32_t{out[at + sampleBytes + i]} << (8 * i);
            }
            // Three-byte samples hold the signal shifted up by 6 bits and cut to 24. A value of -1
            // becomes 0xFFFFFFC0 and, masked, 0xFFFFC0; 1 becomes 64. Four-byte samples are
            // compared unshifted. The cast to unsigned comes before the shift so that negative
            // values keep their bit pattern.
            const uint32_t mask = sampleBytes == 3 ? 0xFFFFFF : 0xFFFFFFFF;
            const int shift = sampleBytes == 3 ? 6 : 0;
            ASSERT_EQ(a, (static_cast<uint32_t>(expected.a) << shift) & mask) << recording.entry << " sample " << n;
            ASSERT_EQ(b, (static_cast<uint32_t>(expected.b) << shift) & mask) << recording.entry << " sample " << n;
        }
    }
    // Guards against an empty pass: if DecodeBlock wrote nothing, the loop above would compare
    // nothing. Three blocks must give more than 1200 pairs.
    EXPECT_GT(n, blocks * 400u);
}

TEST(SimRecordings, SampleRecordingsDecodeToTheirSignals)
{
    for (const uint8_t flags : {0x00, 0x01, 0x04, 0x44, 0x81, 0xC0, 0xC4, 0x60}) {
        // The recordings are three blocks long, the default number to compare, so they are checked
        // to their end.
        ExpectDecodesToItsSignal(SampleRecording("x", Signal::TwoTones, flags, 3), Signal::TwoTones);
        ExpectDecodesToItsSignal(SampleRecording("x", Signal::Chirp, flags, 3), Signal::Chirp);
    }
}

// A block must depend on its index alone, not on what was read before. One recording jumps
// straight to block 4 while the other reads 0 to 3 first; then both go back to block 1.
TEST(SimRecordings, ALaterBlockFirstIsTheSameBlock)
{
    const Recording fresh = SampleRecording("x", Signal::Chirp, 0x81, 5);
    const Recording walked = SampleRecording("x", Signal::Chirp, 0x81, 5);
    for (uint32_t i = 0; i < 4; ++i)
        walked.block(i);
    EXPECT_EQ(fresh.block(4), walked.block(4));
    EXPECT_EQ(fresh.block(1), walked.block(1));
}

TEST(SimRecordings, TextReadsRightAfterTheWordReversal)
{
    const std::string text = "Some text of 23 bytes.\n";
    const Recording recording = TextRecording(ListEntryLine(3, "T ", "10:00", 0), text);
    EXPECT_EQ(recording.flags, 0xE0);
    EXPECT_EQ(recording.blockCount(), 1u);
    const recorder::Block reversed = recorder::ReversedWords(recording.block(0));
    // The text has 23 bytes, so the 24th shows that the rest of the block starts with a space as
    // padding.
    EXPECT_EQ(std::string(reversed.begin(), reversed.begin() + 24), text + " ");
}

TEST(SimRecordings, PictureColumnsComeFromTheirSource)
{
    auto source = [](int column, std::span<uint8_t, kPictureRows> rows) {
        // The value changes with both column and row, so swapped columns or shifted rows do not
        // compare equal.
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = static_cast<uint8_t>(column * 3 + static_cast<int>(row));
    };
    for (const uint8_t layout : {0x00, 0x01, 0x04}) {
        const Recording recording = PictureRecording("x", layout, 20, source);
        // 20 columns at eight to a block need three blocks, the last holding only columns 16 to
        // 19.
        ASSERT_EQ(recording.blockCount(), 3u);
        const RecordingFlags flags{recording.flags};
        ASSERT_EQ(flags.kind(), RecordingKind::Picture);
        for (uint32_t index = 0; index < recording.blockCount(); ++index) {
            const auto columns = recorder::BlockPictureColumns(recording.block(index), flags);
            // The second condition stops at column 19; what the last block holds beyond that is
            // not compared.
            for (int j = 0; j < 8 && index * 8 + static_cast<uint32_t>(j) < 20; ++j) {
                std::array<uint8_t, kPictureRows> expected{};
                source(static_cast<int>(index) * 8 + j, expected);
                ASSERT_EQ(columns[static_cast<size_t>(j)], expected) << int(layout) << ", block " << index << ", column " << j;
            }
        }
    }
}

TEST(SimRecordings, DefaultPictureFillsTheScreen)
{
    const auto recordings = StandardRecordings();
    const auto picture = std::find_if(recordings.begin(), recordings.end(), [](const Recording& r) {
        return RecordingFlags{r.flags}.kind() == RecordingKind::Picture;
    });
    ASSERT_NE(picture, recordings.end());
    EXPECT_EQ(picture->blockCount() * 8, static_cast<uint32_t>(kPictureColumns));
    // Column 7 of block 99 is picture column 99 × 8 + 7 = 799, the last one, so this also fails if
    // the picture is short.
    const auto columns = recorder::BlockPictureColumns(picture->block(99), RecordingFlags{picture->flags});
    std::array<uint8_t, kPictureRows> last{};
    DefaultPicture(799, last);
    EXPECT_EQ(columns[7], last);
}

TEST(SimRecordings, LargeRecordingOnlyWhenAskedFor)
{
    const size_t usual = StandardRecordings().size();
    const auto withLarge = StandardRecordings({.picture = {}, .includeLarge = true});
    // The large recording is appended at the end, so the rows of the usual ones stay the same.
    ASSERT_EQ(withLarge.size(), usual + 1);
    // 262144 units are 16384 blocks, together 64 MiB. The count is widened to 64 bits before it is
    // multiplied.
    EXPECT_EQ(uint64_t{withLarge.back().blockCount()} * kBlockBytes, uint64_t{64} << 20);
    EXPECT_EQ(withLarge.back().units, 262144u);
    // Two blocks are compared here, not all 16384.
    ExpectDecodesToItsSignal(withLarge.back(), Signal::TwoTones, 2);
}

}  // namespace
}  // namespace lyr::sim
