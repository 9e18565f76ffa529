// lyrctl's recorder commands against the simulated device: what they print, their
// last lines, their exit status, and the files they write.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "tests/support/LyrctlRun.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

std::string Text(std::string_view text)
{
    return std::string(text);
}

class LyrctlRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        sim.withModel([this](sim::DeviceModel& model) { recordings = model.recorder().recordings(); });
    }
    CliRun run(const QStringList& command)
    {
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())} + command);
    }
    CliRun download(const QStringList& options)
    {
        return run(QStringList{QStringLiteral("download"), QStringLiteral("--dir"), folder.path()} + options);
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    std::vector<sim::Recording> recordings;  // the simulator's store
};

TEST_F(LyrctlRecorderTest, ListPrintsRowsThenItsEndText)
{
    const CliRun listed = run({QStringLiteral("list")});

    EXPECT_EQ(listed.exitCode, cli::Success);
    ASSERT_EQ(listed.lines.size(), recordings.size() + 1);
    EXPECT_EQ(listed.lines[0], "0\t" + recordings[0].entry);
    EXPECT_EQ(listed.lines[8], "8\t" + recordings[8].entry);
    EXPECT_EQ(listed.lastLine(), Text(recorder::text::ListLoaded));
}

// Entries come from the device: a newline must not forge a ROW<TAB>ENTRY line, and
// escape sequences must not reach the terminal.
TEST_F(LyrctlRecorderTest, ListEscapesControlCharactersInEntries)
{
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::TextRecording("0001 B3 12:00\n1\tFORGED", "x"),
                                         sim::TextRecording("\x1b]0;title\x07\x1b[2J\\", "x")};
    });

    const CliRun listed = run({QStringLiteral("list")});

    EXPECT_EQ(listed.exitCode, cli::Success);
    EXPECT_EQ(listed.lines, (std::vector<std::string>{"0\t0001 B3 12:00\\n1\\tFORGED",
                                                      "1\t\\x1b]0;title\\x07\\x1b[2J\\\\",
                                                      Text(recorder::text::ListLoaded)}));
}

TEST_F(LyrctlRecorderTest, DownloadPrintsTheFileItWrote)
{
    const QString wav = path(QStringLiteral("File2_163840Spls_145500000Hz.WAV"));

    const CliRun decoded = download({QStringLiteral("1")});

    EXPECT_EQ(decoded.exitCode, cli::Success);
    EXPECT_EQ(decoded.lines, (std::vector<std::string>{wav.toStdString(), Text(recorder::text::FileLoaded)}));

    // An existing file is replaced only when asked to.
    const Bytes first = ReadAll(wav);
    ASSERT_TRUE(WriteAll(wav, "older"));
    const CliRun kept = download({QStringLiteral("1")});
    EXPECT_EQ(kept.exitCode, cli::Failed);
    EXPECT_EQ(kept.lastLine(), Text(recorder::text::OverwriteQuestion) + " [No]");
    EXPECT_EQ(ReadAll(wav), (Bytes{'o', 'l', 'd', 'e', 'r'}));

    const CliRun replaced = download({QStringLiteral("1"), QStringLiteral("--overwrite")});
    EXPECT_EQ(replaced.exitCode, cli::Success);
    EXPECT_TRUE(ReadAll(wav) == first);
}

TEST_F(LyrctlRecorderTest, RawDownloadDecodesOfflineToTheSameWav)
{
    const CliRun raw = download({QStringLiteral("5"), QStringLiteral("--raw")});
    const CliRun swapped = download({QStringLiteral("5"), QStringLiteral("--swap")});

    ASSERT_EQ(raw.exitCode, cli::Success);
    ASSERT_EQ(swapped.exitCode, cli::Success);
    const QString hex = QString::fromStdString(raw.lines.at(0));
    EXPECT_TRUE(ReadAll(hex) == ConcatenatedBlocks(recordings[5]));

    // Row 5's header flags are 0xC4.
    const QString decodedOffline = path(QStringLiteral("offline.wav"));
    for (const QString& flags : {QStringLiteral("0xC4"), QStringLiteral("196")}) {
        const CliRun decoded = run({QStringLiteral("decode"), QStringLiteral("--flags"), flags, QStringLiteral("--swap"),
                                    hex, decodedOffline});
        EXPECT_EQ(decoded.exitCode, cli::Success);
        EXPECT_TRUE(decoded.lines.empty()) << "no end text";
        EXPECT_TRUE(ReadAll(decodedOffline) == ReadAll(QString::fromStdString(swapped.lines.at(0))));
    }
}

TEST_F(LyrctlRecorderTest, PictureGoesToTheBitmapOnly)
{
    const QString bitmap = path(QStringLiteral("screen.bmp"));

    const CliRun drawn = download({QStringLiteral("8"), QStringLiteral("--bmp"), bitmap});

    EXPECT_EQ(drawn.exitCode, cli::Success);
    EXPECT_EQ(drawn.lines, std::vector<std::string>{Text(recorder::text::PictureTransferred)});
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("screen.bmp")});
    EXPECT_EQ(QImage(bitmap).size(), QSize(810, 490));
}

TEST_F(LyrctlRecorderTest, FailuresExitWithOne)
{
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        faults.wrongSequenceAtBlock = 1;
        model.recorder().setDownloadFaults(faults);
    });
    const CliRun broken = download({QStringLiteral("1")});
    EXPECT_EQ(broken.exitCode, cli::Failed);
    EXPECT_EQ(broken.lastLine(), Text(recorder::text::ReadError));
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());

    const CliRun beyond = download({QStringLiteral("40")});
    EXPECT_EQ(beyond.exitCode, cli::Failed);
    EXPECT_EQ(beyond.lastLine(), Text(recorder::text::FileEmpty));

    const QString lower = path(QStringLiteral("up.hex"));
    ASSERT_TRUE(WriteAll(lower, "data"));
    const CliRun refused = run({QStringLiteral("upload"), lower});
    EXPECT_EQ(refused.exitCode, cli::Failed);
    EXPECT_EQ(refused.lastLine(), Text(text::NoConnectionOrFile));
}

TEST_F(LyrctlRecorderTest, UploadSendsTheFile)
{
    const QString file = path(QStringLiteral("UP.HEX"));
    ASSERT_TRUE(WriteAll(file, QByteArray(1000, '\x42')));

    const CliRun sent = run({QStringLiteral("upload"), file});

    EXPECT_EQ(sent.exitCode, cli::Success);
    EXPECT_EQ(sent.lastLine(), Text(text::TransferFinished));
    ASSERT_TRUE(waitUntil([&] {
        sim::UploadResult result;
        sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
        return result.complete && result.file == Bytes(1000, 0x42);
    }));
}

TEST_F(LyrctlRecorderTest, UsageErrorsAndHelp)
{
    const QString hex = path(QStringLiteral("in.HEX"));
    ASSERT_TRUE(WriteAll(hex, QByteArray(4096, 0)));
    const std::vector<QStringList> misuses{
        {QStringLiteral("download")},
        {QStringLiteral("download"), QStringLiteral("-1")},
        {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--dir"), path(QStringLiteral("missing"))},
        {QStringLiteral("upload"), path(QStringLiteral("missing.HEX"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("256"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("0x2G"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("0x20"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), hex, path(QStringLiteral("o"))},
    };
    for (const QStringList& command : misuses) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CliRun misused = run(command);
        EXPECT_EQ(misused.exitCode, cli::UsageError);
        EXPECT_EQ(std::count(misused.err.begin(), misused.err.end(), '\n'), 2) << misused.err;
    }
    for (const char* command : {"list", "download", "upload", "decode"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run({QString::fromLatin1(command), QStringLiteral("--help")}).exitCode, cli::Success);
    }
    EXPECT_EQ(sim.connectionCount(), 0);

    sim.stop();
    EXPECT_EQ(run({QStringLiteral("list")}).exitCode, cli::NoConnection);
}

}  // namespace
}  // namespace lyr::test
