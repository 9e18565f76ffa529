// "Copy File" against the simulated device: every output kind byte for byte, the
// request rhythm, progress, and every way a download can fail, with the target left
// as it was and nothing left behind.
#include "recorder/RecordingDownload.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/ExpandPixel.h"
#include "link/Protocol.h"
#include "link/Timing.h"
#include "recorder/RecorderTexts.h"
#include "recorder/WavHeader.h"
#include "sim/DeviceScreen.h"
#include "sim/Frame.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

using recorder::RecordingFlags;
using recorder::text::Q;
using sim::ListEntryLine;
using sim::Signal;

Bytes Of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

const char* KindOfRate(int e)
{
    // Indexed by the rate exponent, which must be 0 to 3; nothing checks it. "A " is padded to the
    // two characters of the others.
    static const char* const kinds[] = {"A ", "B1", "B2", "B3"};
    return kinds[e];
}

class DownloadTest : public RecorderSimFixture {
protected:
    // Runs one download to its end on an operation of its own. The results are copied into the
    // fixture because the operation is gone when this returns, and each call overwrites those of
    // the call before.
    Outcome download(const recorder::DownloadChoice& choice)
    {
        recorder::RecordingDownload operation(*session, picture);
        const Outcome outcome = Finish(operation.download(choice));
        saved = operation.savedFile();
        compression = operation.compressionText();
        return outcome;
    }

    // Stays empty when the download wrote no file, which the picture and failure tests rely on.
    QString saved;
    QString compression;
};

// --- decoded samples: every layout and rate, both channel orders ----------------

struct SampleCase {
    uint8_t flags;
    bool swap;
};

// Names the case for the test's listing. Test names must be unique and made of letters and digits,
// so each property that tells two cases apart has to appear. Without "NoHeader", 0x60 would get
// the same name as 0x40, since both have rate exponent 1 and the same layout.
std::string SampleCaseText(const SampleCase& sampleCase)
{
    const RecordingFlags flags{sampleCase.flags};
    const char* layout = flags.sixteenSubBlocks() ? "Sixteen" : flags.twoSubBlocks() ? "Two" : "One";
    return "e" + std::to_string(flags.rateExponent()) + layout + (sampleCase.swap ? "Swapped" : "") +
           (flags.kind() == recorder::RecordingKind::SamplesNoHeader ? "NoHeader" : "");
}

void PrintTo(const SampleCase& sampleCase, std::ostream* out)
{
    *out << SampleCaseText(sampleCase);
}

std::vector<SampleCase> SampleCases()
{
    std::vector<SampleCase> cases;
    for (const int e : {0, 1, 2, 3}) {
        // The exponent goes into the top two bits: exponent 3 with layout 0x04 gives 0xC4. Four
        // rates, three layouts and two channel orders make 24 cases.
        for (const uint8_t layout : {0x00, 0x01, 0x04}) {
            for (const bool swap : {false, true})
                cases.push_back({static_cast<uint8_t>(e << 6 | layout), swap});
        }
    }
    // Two more with bit 0x20 set, which none of the flags above has: 0x60 at exponent 1, 0xA4 at
    // exponent 2 with layout bit 0x04.
    cases.push_back({0x60, false});
    cases.push_back({0xA4, true});
    return cases;
}

class DecodedDownload : public DownloadTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(DecodedDownload, EqualsTheSourceSamples)
{
    const RecordingFlags flags{GetParam().flags};
    // Odd exponents get the chirp, even ones the two tones, so both signals pass through every
    // layout.
    const Signal signal = flags.rateExponent() % 2 ? Signal::Chirp : Signal::TwoTones;
    constexpr uint32_t kBlocks = 3;
    useRecordings({sim::SampleRecording(ListEntryLine(1, KindOfRate(flags.rateExponent()), "09:15", 7100000), signal,
                                        flags.value, kBlocks)});
    connectSession();

    const Outcome outcome = download(choice(0, true, GetParam().swap));

    ASSERT_TRUE(outcome.success()) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, Q(recorder::text::FileLoaded));
    // The rate in the name doubles with each step of the exponent: 40960 for exponent 0, 327680
    // for exponent 3.
    const QString name = QStringLiteral("File1_%1Spls_7100000Hz.WAV").arg(flags.sampleRate());
    EXPECT_EQ(saved, fileInFolder(name));
    EXPECT_EQ(FilesIn(folder.path()), QStringList{name});
    const Bytes samples = ExpectedSamples(signal, flags, kBlocks, GetParam().swap);
    const bool hasHeader = flags.kind() == recorder::RecordingKind::Samples;
    // A kind without header starts with its samples at offset 0.
    const size_t headerBytes = hasHeader ? recorder::kWavHeaderBytes : 0;
    const Bytes written = ReadAll(saved);
    // Has to stop the test on a mismatch: the std::equal calls below take no end for the written
    // bytes and would read past a file that is too short.
    ASSERT_EQ(written.size(), headerBytes + samples.size());
    if (hasHeader) {
        // Compared with the header for the number of sample bytes really expected, so a header
        // that kept other sizes fails.
        const auto header = recorder::FinalWavHeader(flags.rateExponent(), samples.size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), written.begin()));
    }
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), written.begin() + static_cast<std::ptrdiff_t>(headerBytes)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodedDownload, ::testing::ValuesIn(SampleCases()),
                         [](const auto& info) { return SampleCaseText(info.param); });

// A reader that knows nothing of this program opens the WAV file: sndfile-info,
// soxi or sox when installed, else Python's wave module; skipped when none is there.
QString DescribeWithReader(const QString& path)
{
    // A reader that fails or prints nothing gives an empty string, which the caller takes as a
    // refused file. That is different from "no reader", which only skips the test.
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(10000);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
    };
    if (!QStandardPaths::findExecutable(QStringLiteral("sndfile-info")).isEmpty())
        return run(QStringLiteral("sndfile-info"), {path});
    if (!QStandardPaths::findExecutable(QStringLiteral("soxi")).isEmpty())
        return run(QStringLiteral("soxi"), {path});
    if (!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        return run(QStringLiteral("sox"), {QStringLiteral("--i"), path});
    if (!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return run(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, wave; w = wave.open(sys.argv[1]); "
                                   "print('channels', w.getnchannels(), 'bits', 8 * w.getsampwidth(), "
                                   "'rate', w.getframerate(), 'frames', w.getnframes())"),
                    path});
    return QStringLiteral("no reader");
}

TEST_F(DownloadTest, WavOpensInAnotherReader)
{
    // The lowest and the highest rate: flags 0x00 must read as 40960 and flags 0xC4 as 327680
    // samples per second.
    useRecordings({sim::SampleRecording(ListEntryLine(1, "A ", "09:15", 198000), Signal::TwoTones, 0x00, 2),
                   sim::SampleRecording(ListEntryLine(2, "B3", "09:15", 198000), Signal::Chirp, 0xC4, 2)});
    connectSession();
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(download(choice(row)).success());
        const QString description = DescribeWithReader(saved);
        if (description == QStringLiteral("no reader"))
            GTEST_SKIP() << "neither sndfile-info, soxi, sox nor python3 is installed";
        ASSERT_FALSE(description.isEmpty()) << "the reader refused the file";
        SCOPED_TRACE(description.toStdString());
        EXPECT_TRUE(description.contains(row == 0 ? QStringLiteral("40960") : QStringLiteral("327680")));
        EXPECT_TRUE(description.contains(row == 0 ? QStringLiteral("24") : QStringLiteral("32")));
        // Allows for the readers' different spelling, such as "Channels : 2" and "channels 2". The
        // word boundary keeps a number like 24 from passing as 2.
        EXPECT_TRUE(description.contains(QRegularExpression(QStringLiteral("[Cc]hannels\\s*:?\\s*2\\b"))));
    }
}

// --- raw copy, word file, picture -----------------------------------------------

TEST_F(DownloadTest, RawCopyIsTheBlocksAsReceived)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B2", "09:20", 145500000), Signal::Chirp, 0x81, 3)});
    connectSession();

    // The second argument turns decoding off, so the file is named .HEX and holds the blocks one
    // after another, without a header.
    const Outcome outcome = download(choice(0, false));

    ASSERT_TRUE(outcome.success());
    EXPECT_EQ(saved, fileInFolder(QStringLiteral("File1_163840Spls_145500000Hz.HEX")));
    EXPECT_TRUE(ReadAll(saved) == ConcatenatedBlocks(stored[0]));
    // Shown before the last block: 32 of 48 units, one byte out per byte in.
    EXPECT_EQ(compression, QStringLiteral("Compression Rate: ") + QLocale::system().toString(1.0, 'f', 3));
}

TEST_F(DownloadTest, WordFileIsReversedWhetherDecodedOrNot)
{
    const std::string text = "A text recording: every word arrives with its bytes reversed.\r\n";
    useRecordings({sim::TextRecording(ListEntryLine(8, "T ", "13:00", 0), text)});
    connectSession();
    // The two rounds write different names, .TXT and .HEX, so the second meets no existing file
    // and no overwrite question. The bytes must be the same in both.
    for (const bool decode : {true, false}) {
        SCOPED_TRACE(decode);
        ASSERT_TRUE(download(choice(0, decode)).success());
        EXPECT_EQ(QFileInfo(saved).fileName(), decode ? QStringLiteral("File1_0Hz.TXT") : QStringLiteral("File1_0Hz.HEX"));
        const Bytes written = ReadAll(saved);
        // The file keeps the whole block, not just the text, so only its beginning is compared
        // with the text.
        ASSERT_EQ(written.size(), size_t{recorder::kBlockBytes});
        EXPECT_EQ(std::string(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(text.size())), text);
    }
}

TEST_F(DownloadTest, DecodedPictureIsDrawnIntoTheDisplayCopy)
{
    const sim::DeviceScreen screen;
    // Gives the simulated device its picture one column at a time, from the same screen that the
    // check below reads.
    auto source = [&screen](int column, std::span<uint8_t, sim::kPictureRows> rows) {
        for (int row = 0; row < sim::kPictureRows; ++row)
            rows[static_cast<size_t>(row)] = screen.pixel(column, row);
    };
    for (const uint8_t layout : {0x00, 0x01, 0x04}) {
        SCOPED_TRACE(int(layout));
        useRecordings({sim::PictureRecording(ListEntryLine(9, "S ", "13:10", 0), layout, sim::kPictureColumns, source)});
        // Connects in the first round only; the later layouts are copied over the same session.
        if (!session->wlanTicked())
            connectSession();
        // Every round draws the same picture, so what the round before left would hide a layout
        // that draws nothing.
        picture.fillFrame({ScanPicture::kWidth, ScanPicture::kHeight});

        const Outcome outcome = download(choice(0));

        ASSERT_TRUE(outcome.success());
        EXPECT_EQ(outcome.text, Q(recorder::text::PictureTransferred));
        // A decoded picture goes to the display copy and not to a file, hence no name and an empty
        // folder.
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
        const QImage& image = picture.image();
        // Steps of 7 and 5 save time yet miss no position: 7 shares no factor with the 8 columns
        // of a block, nor 5 with the groups of 4 rows, so each place in a block's columns and in a
        // row group is met.
        for (int x = 0; x < sim::kPictureColumns; x += 7) {
            for (int y = 0; y < sim::kPictureRows; y += 5) {
                const Rgb colour = ExpandPixel(screen.pixel(x, y));
                // The recording is drawn 5 pixels in from the left and the top, so its column x
                // and row y lie at (x + 5, y + 5).
                ASSERT_EQ(image.pixel(x + 5, y + 5), qRgb(colour.red, colour.green, colour.blue)) << x << ", " << y;
            }
        }
    }
}

TEST_F(DownloadTest, PictureBeyondThePictureIsClipped)
{
    // 128 blocks: 1024 columns for an 810-pixel picture.
    useRecordings({sim::PictureRecording(ListEntryLine(9, "S ", "13:10", 0), 0x04, 1024, sim::DefaultPicture)});
    connectSession();

    ASSERT_TRUE(download(choice(0)).success());

    std::array<uint8_t, sim::kPictureRows> lastShown{};
    // With the offset of 5, the image's last column, 809, shows recording column 804. The 219
    // columns after it must be dropped without wrapping round or disturbing this one.
    sim::DefaultPicture(ScanPicture::kWidth - 1 - 5, lastShown);
    for (int row = 0; row < sim::kPictureRows; ++row) {
        const Rgb colour = ExpandPixel(lastShown[static_cast<size_t>(row)]);
        ASSERT_EQ(picture.image().pixel(ScanPicture::kWidth - 1, row + 5), qRgb(colour.red, colour.green, colour.blue));
    }
}

TEST_F(DownloadTest, PictureEntryWhoseHeaderIsSamplesGetsAWholeName)
{
    // The list entry says "S " while flags 0xC0 describe samples. The header decides what is
    // written, a WAV file, and the name comes without the rate but still complete: "7,000" becomes
    // 7000Hz.
    useRecordings({sim::SampleRecording("0001 S  13:10         7,000", Signal::TwoTones, 0xC0, 2)});
    connectSession();

    const Outcome outcome = download(choice(0));

    ASSERT_TRUE(outcome.success()) << outcome.text.toStdString();
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("File1_7000Hz.WAV")});
}

TEST_F(DownloadTest, FrequencyFieldCannotLeaveTheFolder)
{
    QTemporaryDir parent;
    // The download goes one level below the temporary folder, so that a name climbing out with
    // ".." would leave its file in parent, where the last check looks.
    const QString inner = parent.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(inner));
    // Of this frequency field only the digits may reach the name: "/../..\a1,000" becomes 1000.
    useRecordings({sim::SampleRecording("0001 B3 09:15 /../..\\a1,000", Signal::TwoTones, 0xC0, 1)});
    connectSession();
    recorder::DownloadChoice target = choice(0);
    target.folder = inner;

    ASSERT_TRUE(download(target).success());

    EXPECT_EQ(FilesIn(inner), QStringList{QStringLiteral("File1_327680Spls_1000Hz.WAV")});
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("downloads")});
}

// --- rhythm and progress -------------------------------------------------------

TEST_F(DownloadTest, TwoBlocksShowHalfThenAll)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B1", "10:02", 10000000), Signal::TwoTones, 0x44, 2)});
    connectSession();
    // Forgets what connecting sent, so that the bytes compared at the end are the download's
    // alone.
    sim.clearReceived();
    recorder::RecordingDownload operation(*session, picture);
    std::vector<int> progress;
    // Repeated reports of one value are folded into one, so the test fixes the sequence of values
    // and not how often the signal comes.
    QObject::connect(&operation, &recorder::RecordingDownload::progressChanged, [&] {
        if (progress.empty() || progress.back() != operation.progress())
            progress.push_back(operation.progress());
    });

    ASSERT_TRUE(Finish(operation.download(choice(0))).success());

    // The leading 100 is reported before any block counts; then one block of two gives 50 and both
    // give 100.
    EXPECT_EQ(progress, (std::vector<int>{100, 50, 100}));
    // The request is the command, 0x02 and the row, followed by a single NextRequest: two blocks
    // fit in the first group of sixteen.
    EXPECT_EQ(writtenSoFar(), (Bytes{CMD_RECORDER, 0x02, 0, NextRequest}));
}

// Sixteen blocks that arrive in one segment are asked for again as soon as they are
// all here, before they are decoded; that must not ask twice, nor past the end.
TEST_F(DownloadTest, NextRequestAfterEverySixteenthBlockButTheLast)
{
    // Lengths on both sides of the rule: 32 blocks end exactly with a group, so block 32 must not
    // be followed by a request, while 40 end inside the third group.
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B1", "10:02", 10000000), Signal::TwoTones, 0x40, 32),
                   sim::SampleRecording(ListEntryLine(2, "B1", "10:03", 10000000), Signal::TwoTones, 0x40, 40)});
    connectSession();
    for (const bool oneSegment : {false, true}) {
        sim.setCoalesceWrites(oneSegment);
        // Row and expected number of NextRequest bytes, one for each group of sixteen begun: 32
        // blocks need 2, 40 need 3.
        for (const auto& [row, requests] : {std::pair{0, 2}, std::pair{1, 3}}) {
            sim.clearReceived();
            ASSERT_TRUE(download(choice(row)).success());
            // The next round writes the same name. With the file still there it would ask about
            // overwriting, and the question is answered No unless a test sets an answer.
            QFile::remove(saved);
            Bytes expected{CMD_RECORDER, 0x02, uint8_t(row)};
            expected.insert(expected.end(), size_t(requests), NextRequest);
            EXPECT_EQ(writtenSoFar(), expected) << "row " << row << (oneSegment ? " in one segment" : "");
        }
    }
}

// --- failures: the message, and the target as it was ------------------------------

struct FailureCase {
    // Also the test's name, so letters and digits only.
    const char* name;
    sim::DownloadFaults faults;
    // A view, not a copy: it has to point at text that outlives the test, as the constants in
    // recorder::text do.
    std::string_view text;
};

std::vector<FailureCase> FailureCases()
{
    // Sets one fault through a pointer to its member and leaves the others at their defaults, so
    // each case fails for a single reason.
    auto with = [](auto field, auto value) {
        sim::DownloadFaults faults;
        faults.*field = value;
        return faults;
    };
    // Status 6 has a message of its own, while status 4 and a block out of sequence share the
    // general read error. Silence and a closed connection both end as no answer. Block 17 lies
    // past the first sixteen, so that failure comes after blocks have been received and asked for
    // again.
    return {
        {"WrongSequence", with(&sim::DownloadFaults::wrongSequenceAtBlock, 1), recorder::text::ReadError},
        {"NoSuchFile", with(&sim::DownloadFaults::headerStatus, std::optional<int>(6)), recorder::text::NoFileToReceive},
        {"StatusFour", with(&sim::DownloadFaults::headerStatus, std::optional<int>(4)), recorder::text::ReadError},
        {"SilentFromBlock2", with(&sim::DownloadFaults::silentFromBlock, 2), recorder::text::NoAnswer},
        {"ClosedAtBlock17", with(&sim::DownloadFaults::closeAtBlock, 17), recorder::text::NoAnswer},
    };
}

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class FailedDownload : public DownloadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedDownload, KeepsTheOldFileAndLeavesNothingBehind)
{
    // Twenty blocks, so that every block number in the fault list lies inside the recording.
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 20)});
    sim.withModel([](sim::DeviceModel& model) { model.recorder().setDownloadFaults(GetParam().faults); });
    connectSession();
    const QString target = fileInFolder(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    ASSERT_TRUE(WriteAll(target, "the file from before"));
    // Yes to overwriting: the download really starts with an old file at its target, and the
    // failure then has to leave that file alone.
    prompt.answers = {true};

    const Outcome outcome = download(choice(0));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Q(GetParam().text));
    EXPECT_EQ(prompt.questions, QStringList{Q(recorder::text::OverwriteQuestion)});
    EXPECT_EQ(ReadAll(target), Of("the file from before"));
    // The old file is the only one in the folder, so the temporary file is gone as well.
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QFileInfo(target).fileName()});
    EXPECT_TRUE(saved.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedDownload, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, OtherStatusWordNamesItsCode)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 2)});
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        // 0x1234 is 4660 in decimal, the number the message must show.
        faults.headerStatus = 0x1234;
        model.recorder().setDownloadFaults(faults);
    });
    connectSession();

    const Outcome outcome = download(choice(0));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("Error on reading file! The device answered 4660."));
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
}

TEST_F(DownloadTest, BareStatusEightyFiveIsNoBlock)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 2)});
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        // No block ever comes, so the only frames during the wait are the bare status words sent
        // below.
        faults.silentFromBlock = 1;
        model.recorder().setDownloadFaults(faults);
    });
    connectSession();
    // Were each 85 taken for a block, it would restart the watchdog until they stop.
    QTimer keepAlive;
    // Four status words in each watchdog period, enough to keep the watchdog from running out if
    // they counted as blocks.
    QObject::connect(&keepAlive, &QTimer::timeout, [this] { sim.sendFrame(sim::Word(ACK_APPLICATION)); });
    keepAlive.start(timing::ms(timing::WatchdogMs) / 4);
    // Ends the status words after five periods, so that even a download they kept alive would
    // finish, and not hang the test.
    QTimer::singleShot(5 * timing::ms(timing::WatchdogMs), &keepAlive, &QTimer::stop);
    QElapsedTimer clock;
    clock.start();

    const Outcome outcome = download(choice(0));

    EXPECT_EQ(outcome.text, Q(recorder::text::NoAnswer));
    // The watchdog should run out after about one period. Had the status words restarted it, the
    // end would come only after the fifth, so a limit of four tells the two apart with room for a
    // slow machine.
    EXPECT_LT(clock.elapsed(), 4 * timing::ms(timing::WatchdogMs));
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
}

// --- refusals before anything is sent ---------------------------------------------

TEST_F(DownloadTest, RefusalsBeforeTheRequest)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 1)});
    // Before connectSession on purpose: without a connection the download is refused at once.
    const Outcome unlinked = download(choice(0));
    EXPECT_EQ(unlinked.text, Q(text::NoConnection));

    connectSession();
    sim.clearReceived();
    recorder::DownloadChoice empty = choice(0);
    empty.entry.clear();
    EXPECT_EQ(download(empty).text, Q(recorder::text::FileEmpty));

    recorder::DownloadChoice farRow = choice(0);
    // The row travels as one byte of the request, so 255 is the last that can be asked for; 256
    // would wrap to 0 and copy the wrong recording.
    farRow.row = 256;
    EXPECT_EQ(download(farRow).text, QStringLiteral("Only the first 256 recordings of the list can be copied!"));

    recorder::DownloadChoice nowhere = choice(0);
    nowhere.folder = folder.filePath(QStringLiteral("missing"));
    const Outcome unwritable = download(nowhere);
    // The system's own reason follows the program's text.
    EXPECT_EQ(unwritable.text, Q(recorder::text::CannotWrite) + QStringLiteral(" No such file or directory"));
    EXPECT_EQ(unwritable.show, Outcome::Show::Error);

    const QString target = fileInFolder(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    ASSERT_TRUE(WriteAll(target, "keep"));
    const Outcome declined = download(choice(0));  // the question is answered No
    EXPECT_FALSE(declined.success());
    // The user has just answered No, so there is nothing to tell: the outcome fails without a
    // message.
    EXPECT_EQ(declined.show, Outcome::Show::Nothing);
    EXPECT_EQ(ReadAll(target), Of("keep"));

    // Covers every refusal since clearReceived: each must come before the first byte goes to the
    // device.
    EXPECT_TRUE(writtenSoFar().empty());
    // The reasons are returned in the outcome; the download itself shows no message.
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(DownloadTest, OverwriteAnsweredYesReplacesTheFile)
{
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 1)});
    connectSession();
    const QString target = fileInFolder(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    ASSERT_TRUE(WriteAll(target, "old"));
    prompt.answers = {true};

    ASSERT_TRUE(download(choice(0)).success());

    // The old content was 3 bytes, so a file longer than a WAV header can only be the new one,
    // with samples in it.
    EXPECT_GT(ReadAll(target).size(), recorder::kWavHeaderBytes);
    EXPECT_EQ(FilesIn(folder.path()).size(), 1);
}

TEST_F(DownloadTest, HeadersAndBlocksWithNoDownloadRunningAreDropped)
{
    connectSession();
    // Exists but is never started, so the header and block below reach a session with an idle
    // download on it.
    recorder::RecordingDownload operation(*session, picture);
    bool gripMoved = false;
    QObject::connect(session.get(), &Session::gripMoved, [&gripMoved] { gripMoved = true; });
    // A whole block frame: 4 bytes in front and 4096 of data. It has to look real, so that it is
    // dropped for want of a download and not for its length.
    Bytes block(4100, 0);
    block[0] = 0x0D;
    block[1] = 0x03;
    ASSERT_TRUE(sim.sendFrame({0x0D, 0x02, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(sim.sendFrame(block));
    // A grip move shows that the frames before it were read.
    ASSERT_TRUE(sim.sendFrame(sim::Word(GRIP_MOVE)));
    // Frames on one connection are read in order, so once the grip move has arrived the header and
    // the block have been dealt with.
    ASSERT_TRUE(waitUntil([&] { return gripMoved; }));

    // A later download starts from a clean state: its own header comes first.
    useRecordings({sim::SampleRecording(ListEntryLine(1, "B3", "09:15", 7100000), Signal::TwoTones, 0xC0, 2)});
    // This runs on a second operation while the idle one still exists; neither it nor the stray
    // frames may disturb the copy.
    EXPECT_TRUE(download(choice(0)).success());
}

}  // namespace
}  // namespace lyr::test
