// What a download writes, offline: the WAV header chosen when the recording begins
// and finished in place, and the sidecar of a raw copy with its refusals.
#include "recorder/RecordingOutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "recorder/RawSidecar.h"
#include "recorder/WavHeader.h"
#include "tests/support/RecorderSim.h"

namespace lyr::recorder {
namespace {

using test::Bytes;

// Four blocks of the two-tone recording decoded through an output that was told
// `unitsTotal` when it began.
Bytes DecodedFile(const QString& target, uint8_t flags, uint64_t unitsTotal)
{
    // The same flags go to the recording and to the output, because the output decodes the blocks
    // by the flags it was given.
    const sim::Recording recording = sim::SampleRecording("0001 B3 09:15     7,100,000", sim::Signal::TwoTones, flags, 4);
    RecordingOutput output(RecordingFlags{flags}, {true, false, false, QString()}, nullptr);
    // The announced total is independent of the four blocks stored below, so a test can announce a
    // huge recording without producing one.
    output.begin(DownloadFile::create(target), unitsTotal);
    for (uint32_t index = 0; index < recording.blockCount(); ++index) {
        const sim::Block block = recording.block(index);
        EXPECT_TRUE(output.store(block));
    }
    EXPECT_TRUE(output.complete()) << output.errorString().toStdString();
    // The output object is still alive here, so complete() itself must have brought all bytes, the
    // finished header included, into the target file.
    return test::ReadAll(target);
}

TEST(RecordingOutput, WavHeaderIsChosenAtTheStartAndFinishedInPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        uint8_t flags;
        uint64_t unitsTotal;
        size_t headerBytes;
    };
    // What the recording announces decides: 64 units cannot outgrow the 44-byte
    // header, 2^28 units could.
    for (const Case& c : {Case{0xC0, 64, 44}, Case{0x00, 64, 44}, Case{0xC0, 1u << 28, 80}, Case{0x00, 1u << 28, 80}}) {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " " << c.unitsTotal);
        // By the reckoning of RawCopyBytes a unit takes 256 bytes, so 2^28 units are 64 GiB, far
        // beyond the 4 GiB that a 32-bit RIFF size can hold, while 64 units are 16 KiB. Every pass
        // writes to the same path and replaces the file of the pass before.
        const Bytes file = DecodedFile(folder.filePath(QStringLiteral("File1.WAV")), c.flags, c.unitsTotal);
        const RecordingFlags flags{c.flags};
        const Bytes samples = test::ExpectedSamples(sim::Signal::TwoTones, flags, 4, false);
        // Must stop the test on a mismatch, since the slices below would run past the end of a
        // file shorter than its header.
        ASSERT_EQ(file.size(), c.headerBytes + samples.size());
        EXPECT_TRUE(Bytes(file.begin() + std::ptrdiff_t(c.headerBytes), file.end()) == samples);
        const Bytes header(file.begin(), file.begin() + std::ptrdiff_t(c.headerBytes));
        if (c.headerBytes == kWavHeaderBytes) {
            // The expected sizes come from the samples really stored, not from the announced
            // total: the announcement picks the kind of header, the end of the recording fills in
            // its numbers.
            const WavHeader expected = FinalWavHeader(flags.rateExponent(), samples.size());
            EXPECT_TRUE(header == Bytes(expected.begin(), expected.end()));
        } else {
            const Rf64Header expected = FinalLongHeader(flags.rateExponent(), samples.size());
            EXPECT_TRUE(header == Bytes(expected.begin(), expected.end()));
        }
        // Counts leftovers as well: a temporary file that outlived complete() would make it two.
        EXPECT_EQ(test::FilesIn(folder.path()).size(), 1);
    }
}

TEST(RawSidecar, ReadsWhatItWroteAndNothingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("File1.HEX.json"));
    const RawCopyFacts facts{0xC4, 32, QStringLiteral("0006 B3 12:00    14,200,000")};
    ASSERT_TRUE(test::WriteAll(path, RawSidecarJson(facts)));
    QString why;
    const auto read = ReadRawSidecar(path, why);
    ASSERT_TRUE(read) << why.toStdString();
    EXPECT_EQ(read->headerFlags, 0xC4);
    EXPECT_EQ(read->unitsTotal, 32u);
    EXPECT_EQ(read->entry, facts.entry);
    // 32 units are 32 * 256 = 8192 bytes. One more unit adds a whole 4096-byte step, so sizes are
    // rounded up to multiples of 16 units.
    EXPECT_EQ(RawCopyBytes(32), 8192u);
    EXPECT_EQ(RawCopyBytes(33), 12288u);

    const QByteArray head = R"({"format": "LYR 71/72 raw recording copy", "version": 1, )";
    // Each text breaks one rule: not JSON, a foreign format, flags beyond one byte, a fractional
    // number, a negative total, a total of 2^32 that no longer fits 32 bits, a missing total, and
    // an unsupported version.
    for (const QByteArray& text : {QByteArray("not json"), QByteArray(R"({"format": "other"})"),
                                   head + R"("header_flags": 256, "units_total": 32})",
                                   head + R"("header_flags": 4.5, "units_total": 32})",
                                   head + R"("header_flags": 4, "units_total": -16})",
                                   head + R"("header_flags": 4, "units_total": 4294967296})",
                                   head + R"("header_flags": 4})",
                                   QByteArray(R"({"format": "LYR 71/72 raw recording copy", "version": 2, "header_flags": 4, "units_total": 32})")}) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(test::WriteAll(path, text));
        EXPECT_FALSE(ReadRawSidecar(path, why));
        EXPECT_FALSE(why.isEmpty());
    }
    ASSERT_TRUE(QFile::remove(path));
    // The regular file had to be removed first, as mkfifo fails on an existing name. A plain
    // blocking open of a FIFO for reading waits for a writer, so a reader that does not check the
    // file type would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(ReadRawSidecar(path, why)) << "a FIFO is not waited on";
    EXPECT_EQ(why, QStringLiteral("it is not a regular file"));
}

}  // namespace
}  // namespace lyr::recorder
