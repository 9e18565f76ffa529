// lyrctl's recorder commands against the simulated device: what they print, their
// last lines, their exit status, and the files they write.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>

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

namespace lyr::test {
namespace {

bool FileRequested(const std::vector<uint8_t>& received)
{
    const std::vector<uint8_t> request{CMD_RECORDER, 2, 0};
    return std::search(received.begin(), received.end(), request.begin(), request.end()) != received.end();
}

// Ctrl-C in the middle of a transfer: it stops, the command says so and exits 1, no
// file is kept, and Ctrl-C is left as it was.
TEST_F(LyrctlRecorderTest, InterruptCancelsADownloadAndAnUpload)
{
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000),
                                                              sim::Signal::TwoTones, 0xC0, 4000)};
    });
    const QString hex = path(QStringLiteral("BIG.HEX"));
    ASSERT_TRUE(WriteAll(hex, QByteArray(1024 * 1024, 'b')));
    struct Case {
        const char* name;
        QStringList command;
        std::function<bool()> due;  // when Ctrl-C comes
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"download", {QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), folder.path()},
         [&] { return FileRequested(sim.received()) && sim.received().size() > 40; }, "Download cancelled."},
        {"upload", {QStringLiteral("upload"), hex},
         [&] {
             sim::UploadResult result;
             sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
             return result.packets >= 8;
         },
         "Upload cancelled."},
    };
    for (const Case& c : cases) {
        sim.clearReceived();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (c.due()) {
                poll.stop();
                raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
            }
        });
        poll.start(1);

        const CliRun interrupted = run(c.command);

        EXPECT_EQ(interrupted.exitCode, cli::Failed) << c.name;
        EXPECT_EQ(interrupted.lastLine(), c.lastLine) << c.name;
        EXPECT_NE(interrupted.err.find("interrupted"), std::string::npos) << c.name << interrupted.err;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        EXPECT_FALSE(sigismember(&mask, SIGINT)) << c.name;
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("BIG.HEX")});
}

}  // namespace
}  // namespace lyr::test
