// lyrctl sync against the simulated device: every recording once, then only what is
// missing, the files each option writes, a recording that fails, Ctrl-C, usage.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <pthread.h>

#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "tests/support/LyrctlRun.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

// The simulator's standard store, as a download names its files.
const QStringList kSampleStems = {
    QStringLiteral("File1_327680Spls_7100000Hz"), QStringLiteral("File2_163840Spls_145500000Hz"),
    QStringLiteral("File3_81920Spls_10000000Hz"),  QStringLiteral("File4_40960Spls_198000Hz"),
    QStringLiteral("File5_40960Spls_6070000Hz"),   QStringLiteral("File6_327680Spls_14200000Hz"),
    QStringLiteral("File7_81920Spls_3500000Hz"),
};
const QString kText = QStringLiteral("File8_0Hz.TXT");
const QString kPicture = QStringLiteral("File9_0Hz.BMP");

QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList DecodedFiles()
{
    QStringList names;
    for (const QString& stem : kSampleStems)
        names << stem + QStringLiteral(".WAV");
    return Sorted(names << kText << kPicture);
}

using Times = std::map<QString, QDateTime>;

Times ModificationTimes(const QString& folder)
{
    Times times;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        times[file.fileName()] = file.lastModified();
    return times;
}

bool FileRequested(const std::vector<uint8_t>& received, uint8_t row)
{
    const std::vector<uint8_t> request{CMD_RECORDER, 2, row};
    return std::search(received.begin(), received.end(), request.begin(), request.end()) != received.end();
}

class LyrctlSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
    }
    CliRun run(const QStringList& command)
    {
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())} + command);
    }
    CliRun sync(const QStringList& options = {})
    {
        return run(QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), folder.path()} + options);
    }
    std::string line(int row, const QString& name, const std::string& status) const
    {
        return std::to_string(row) + '\t' + folder.filePath(name).toStdString() + '\t' + status;
    }
    // Each row's line as it should read, from the file names in list order.
    std::vector<std::string> lines(const QStringList& names, const std::string& status) const
    {
        std::vector<std::string> expected;
        for (int row = 0; row < names.size(); ++row)
            expected.push_back(line(row, names.at(row), status));
        return expected;
    }
    static QStringList InListOrder(const QStringList& names)
    {
        QStringList ordered = names;
        std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
            return a.section(u'_', 0, 0).mid(4).toInt() < b.section(u'_', 0, 0).mid(4).toInt();
        });
        return ordered;
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

TEST_F(LyrctlSyncTest, FetchesEveryRecordingOnceThenOnlyWhatIsMissing)
{
    const QStringList files = DecodedFiles();
    const QStringList rows = InListOrder(files);

    const CliRun first = sync();

    EXPECT_EQ(first.exitCode, cli::Success) << first.err;
    std::vector<std::string> expected = lines(rows, "done");
    expected.push_back("9 recordings: 9 done, 0 skipped, 0 failed.");
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(FilesIn(folder.path()), files) << "nothing else, no temporary file";
    // The same bytes as single downloads of the same rows.
    QTemporaryDir single;
    ASSERT_EQ(run({QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--dir"), single.path()}).exitCode,
              cli::Success);
    EXPECT_EQ(ReadAll(folder.filePath(rows[1])), ReadAll(single.filePath(rows[1])));
    const QString bitmap = single.filePath(QStringLiteral("screen.BMP"));
    ASSERT_EQ(run({QStringLiteral("download"), QStringLiteral("8"), QStringLiteral("--dir"), single.path(),
                   QStringLiteral("--bmp"), bitmap})
                  .exitCode,
              cli::Success);
    EXPECT_EQ(ReadAll(folder.filePath(kPicture)), ReadAll(bitmap));

    // A second run fetches nothing and touches nothing.
    const Times written = ModificationTimes(folder.path());
    sim.clearReceived();
    const CliRun second = sync();
    EXPECT_EQ(second.exitCode, cli::Success);
    expected = lines(rows, "skipped");
    expected.push_back("9 recordings: 0 done, 9 skipped, 0 failed.");
    EXPECT_EQ(second.lines, expected);
    EXPECT_EQ(ModificationTimes(folder.path()), written);
    for (uint8_t row = 0; row < rows.size(); ++row)
        EXPECT_FALSE(FileRequested(sim.received(), row)) << int(row);

    // A partial folder: only the missing ones are fetched.
    ASSERT_TRUE(QFile::remove(folder.filePath(rows[1])));
    ASSERT_TRUE(QFile::remove(folder.filePath(kPicture)));
    const CliRun third = sync();
    EXPECT_EQ(third.exitCode, cli::Success);
    expected = lines(rows, "skipped");
    expected[1] = line(1, rows[1], "done");
    expected[8] = line(8, kPicture, "done");
    expected.push_back("9 recordings: 2 done, 7 skipped, 0 failed.");
    EXPECT_EQ(third.lines, expected);
    EXPECT_EQ(FilesIn(folder.path()), files);
    Times after = ModificationTimes(folder.path());
    for (const QString& fetched : {rows[1], kPicture})
        after[fetched] = written.at(fetched);
    EXPECT_EQ(after, written) << "the others untouched";
}

// Each option writes what a download with it writes; a row counts as there only with
// all of its files, and one that lacks its partner is fetched again without a question.
TEST_F(LyrctlSyncTest, OptionsNameTheFilesAndARowNeedsAllOfThem)
{
    struct Case {
        const char* option;
        QStringList files;
        QString partnerOfRow0;
    };
    QStringList raw;
    for (const QString& stem : kSampleStems)
        raw << stem + QStringLiteral(".HEX") << stem + QStringLiteral(".HEX.json");
    raw << QStringLiteral("File8_0Hz.HEX") << QStringLiteral("File8_0Hz.HEX.json") << QStringLiteral("File9_0Hz.HEX")
        << QStringLiteral("File9_0Hz.HEX.json");
    QStringList sigmf;
    for (const QString& stem : kSampleStems)
        sigmf << stem + QStringLiteral(".sigmf-data") << stem + QStringLiteral(".sigmf-meta");
    sigmf << kText << kPicture;
    const std::vector<Case> cases = {
        {"--raw", Sorted(raw), kSampleStems[0] + QStringLiteral(".HEX.json")},
        {"--sigmf", Sorted(sigmf), kSampleStems[0] + QStringLiteral(".sigmf-meta")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        QTemporaryDir target;
        folder.swap(target);

        const CliRun first = sync({QString::fromLatin1(c.option)});
        EXPECT_EQ(first.exitCode, cli::Success) << first.err;
        EXPECT_EQ(first.lastLine(), "9 recordings: 9 done, 0 skipped, 0 failed.");
        EXPECT_EQ(FilesIn(folder.path()), c.files);

        ASSERT_TRUE(QFile::remove(folder.filePath(c.partnerOfRow0)));
        const CliRun again = sync({QString::fromLatin1(c.option)});
        EXPECT_EQ(again.exitCode, cli::Success);
        ASSERT_FALSE(again.lines.empty());
        EXPECT_EQ(again.lines[0].substr(again.lines[0].rfind('\t')), "\tdone");
        EXPECT_EQ(again.lastLine(), "9 recordings: 1 done, 8 skipped, 0 failed.");
        EXPECT_EQ(FilesIn(folder.path()), c.files);
    }
}

TEST_F(LyrctlSyncTest, FailedRecordingIsReportedAndFetchedByTheNextRun)
{
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        faults.wrongSequenceAtBlock = 1;
        faults.onlyRow = 1;
        model.recorder().setDownloadFaults(faults);
    });
    const QStringList files = DecodedFiles();
    const QStringList rows = InListOrder(files);

    const CliRun broken = sync();

    EXPECT_EQ(broken.exitCode, cli::Failed);
    std::vector<std::string> expected = lines(rows, "done");
    expected[1] = line(1, rows[1], "failed: " + std::string(recorder::text::ReadError));
    expected.push_back("9 recordings: 8 done, 0 skipped, 1 failed.");
    EXPECT_EQ(broken.lines, expected);
    QStringList withoutRow1 = files;
    withoutRow1.removeOne(rows[1]);
    EXPECT_EQ(FilesIn(folder.path()), withoutRow1) << "nothing of the failed one";

    sim.withModel([](sim::DeviceModel& model) { model.recorder().setDownloadFaults({}); });
    const CliRun mended = sync();
    EXPECT_EQ(mended.exitCode, cli::Success);
    ASSERT_EQ(mended.lines.size(), 10u);
    EXPECT_EQ(mended.lines[1], line(1, rows[1], "done"));
    EXPECT_EQ(mended.lastLine(), "9 recordings: 1 done, 8 skipped, 0 failed.");
    EXPECT_EQ(FilesIn(folder.path()), files);
}

// Ctrl-C during the second recording: it is cancelled, the third is not fetched, the
// first stays, nothing temporary is left, and the next run fetches the other two.
TEST_F(LyrctlSyncTest, InterruptStopsTheSyncAndTheNextRunFinishesIt)
{
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {
            sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2),
            sim::SampleRecording(sim::ListEntryLine(2, "B3", "09:20", 7200000), sim::Signal::TwoTones, 0xC0, 4000),
            sim::SampleRecording(sim::ListEntryLine(3, "B3", "09:25", 7300000), sim::Signal::TwoTones, 0xC0, 2)};
    });
    const QStringList rows = {QStringLiteral("File1_327680Spls_7100000Hz.WAV"), QStringLiteral("File2_327680Spls_7200000Hz.WAV"),
                              QStringLiteral("File3_327680Spls_7300000Hz.WAV")};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FileRequested(sim.received(), 1)) {
            poll.stop();
            raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
        }
    });
    poll.start(1);

    const CliRun interrupted = sync();

    EXPECT_EQ(interrupted.exitCode, cli::Failed);
    EXPECT_EQ(interrupted.lines, (std::vector<std::string>{line(0, rows[0], "done"),
                                                           line(1, rows[1], "failed: Download cancelled."),
                                                           "Sync cancelled: 1 done, 0 skipped, 1 failed, 1 not fetched."}));
    EXPECT_NE(interrupted.err.find("interrupted"), std::string::npos) << interrupted.err;
    EXPECT_EQ(FilesIn(folder.path()), QStringList{rows[0]});
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));

    const CliRun resumed = sync();
    EXPECT_EQ(resumed.exitCode, cli::Success);
    EXPECT_EQ(resumed.lines, (std::vector<std::string>{line(0, rows[0], "skipped"), line(1, rows[1], "done"),
                                                       line(2, rows[2], "done"), "3 recordings: 2 done, 1 skipped, 0 failed."}));
    EXPECT_EQ(FilesIn(folder.path()), rows);
}

TEST_F(LyrctlSyncTest, UsageErrorsAndNoConnection)
{
    const QString missing = folder.filePath(QStringLiteral("nowhere"));
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("sync")}, QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), missing},
          QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), folder.path(), QStringLiteral("--raw"),
                      QStringLiteral("--sigmf")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(run(arguments).exitCode, cli::UsageError);
    }
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());

    const uint16_t port = sim.port();
    sim.stop();
    const CliRun nobody = RunLyrctl({QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port),
                                     QStringLiteral("sync"), QStringLiteral("--dir"), folder.path()});
    EXPECT_EQ(nobody.exitCode, cli::NoConnection);
    EXPECT_EQ(nobody.lastLine(), std::string(text::NoConnection));
}

}  // namespace
}  // namespace lyr::test
