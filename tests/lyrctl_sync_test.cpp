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
#include <sys/stat.h>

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
// Rows count from 0 and file numbers from 1, so these two are rows 7 and 8 of the list. They stand
// apart from the stems because their extensions stay the same under --sigmf, where a sample
// recording gets two files instead of its WAV.
const QString kText = QStringLiteral("File8_0Hz.TXT");
const QString kPicture = QStringLiteral("File9_0Hz.BMP");
// Which file holds which recording.
const QString kRecord = QStringLiteral(".lyr71-recordings.json");

// Takes the list by value, so the caller's own order survives. The tests compare with FilesIn by
// QStringList equality, which depends on order, so every expected list has to be sorted first.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// What a sync without options leaves: seven WAV files, the text and the picture. The folder also
// holds kRecord, which is hidden and not expected in what FilesIn returns.
QStringList DecodedFiles()
{
    QStringList names;
    for (const QString& stem : kSampleStems)
        names << stem + QStringLiteral(".WAV");
    return Sorted(names << kText << kPicture);
}

using Times = std::map<QString, QDateTime>;

// QDir::Hidden brings in kRecord, whose name starts with a dot; without it the first test's
// written.at(kRecord) would throw. Comparing two of these maps shows added, removed and rewritten
// files at once.
Times ModificationTimes(const QString& folder)
{
    Times times;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        times[file.fileName()] = file.lastModified();
    return times;
}

// Looks for the command as one unbroken run of bytes anywhere in what was received, without regard
// to where a message starts. Everything since the last clearReceived() counts, so a test that asks
// about one run has to clear first.
bool Received(const std::vector<uint8_t>& received, const std::vector<uint8_t>& command)
{
    return std::search(received.begin(), received.end(), command.begin(), command.end()) != received.end();
}

// The row is the zero-based list position, not the number in the file name: File2 is asked for
// with the bytes CMD_RECORDER, 2, 1.
bool FileRequested(const std::vector<uint8_t>& received, uint8_t row)
{
    return Received(received, {CMD_RECORDER, 2, row});
}

// The permission bits of the file itself, not of what a link at its name points to.
mode_t OwnMode(const QString& path)
{
    // A failed lstat gives 0, which cannot pass for the expected 0644. The mask 07777 drops the
    // file type bits and keeps the permissions with setuid, setgid and sticky.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The block count sets how much data is sent but does not show in the file name: "B3" gives
// 327680Spls with 2, 3 or 4000 blocks. Nor does the entry's number, since the number after "File"
// is the row plus one.
sim::Recording Samples(int number, const char* kind, const char* time, uint64_t hz, uint32_t blocks = 2)
{
    return sim::SampleRecording(sim::ListEntryLine(number, kind, time, hz), sim::Signal::TwoTones, 0xC0, blocks);
}

sim::Recording Picture(int number, const char* kind, const char* time, uint64_t hz, int columns)
{
    return sim::PictureRecording(sim::ListEntryLine(number, kind, time, hz), 0x04, columns, sim::DefaultPicture);
}

// Every test gets its own fixture, and so an empty folder and a simulator with its standard store.
// Tests change the store through the model, run lyrctl against the simulator's port, and then
// check three things: the printed lines, the files in the folder and the bytes the simulator
// received.
class LyrctlSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Port 0 lets the system choose a free port, so runs side by side do not collide; run()
        // asks the simulator which one it became. A failed assertion here keeps the test body from
        // running.
        ASSERT_TRUE(sim.start(0));
    }
    CliRun run(const QStringList& command)
    {
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())} + command);
    }
    // The folder's path is read at each call, so after a test swaps in another directory the next
    // sync goes there.
    CliRun sync(const QStringList& options = {})
    {
        return run(QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), folder.path()} + options);
    }
    // One output line is row, full path and status with tabs between, for example 1,
    // FOLDER/File2_163840Spls_145500000Hz.WAV, done. The row counts from 0.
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
    // Orders by the number between "File" and the first underscore:
    // "File2_163840Spls_145500000Hz.WAV" gives "File2", then 2. As plain text File10 would come
    // before File2. The sort is not stable, so this suits lists with one file per row, not the
    // pairs that --raw and --sigmf write.
    static QStringList InListOrder(const QStringList& names)
    {
        QStringList ordered = names;
        std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
            return a.section(u'_', 0, 0).mid(4).toInt() < b.section(u'_', 0, 0).mid(4).toInt();
        });
        return ordered;
    }

    void setRecordings(std::vector<sim::Recording> recordings)
    {
        // The lambda captures by reference and moves from the parameter, so it relies on withModel
        // running it before returning.
        sim.withModel([&](sim::DeviceModel& model) { model.recorder().recordings() = std::move(recordings); });
    }
    // Checks rows 0 to rows - 1. Call sim.clearReceived() before the sync in question, or the
    // requests of an earlier run make this fail.
    void expectNothingFetched(int rows)
    {
        for (int row = 0; row < rows; ++row)
            EXPECT_FALSE(FileRequested(sim.received(), static_cast<uint8_t>(row))) << row;
    }

    // Not fixed for the whole test: tests that loop over cases swap a new directory in, so that no
    // case finds the files of the one before.
    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

TEST_F(LyrctlSyncTest, FetchesEveryRecordingOnceThenOnlyWhatIsMissing)
{
    const QStringList files = DecodedFiles();
    // The position in this list is the device row, which lines() and the row checks below depend
    // on. The other list, files, is in the order FilesIn is compared with.
    const QStringList rows = InListOrder(files);

    const CliRun first = sync();

    EXPECT_EQ(first.exitCode, cli::Success) << first.err;
    std::vector<std::string> expected = lines(rows, "done");
    expected.push_back("9 recordings: 9 done, 0 skipped, 0 failed.");
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(FilesIn(folder.path()), files) << "nothing else, no temporary file";
    // The same bytes as single downloads of the same rows.
    QTemporaryDir single;
    // A directory of its own keeps this download from meeting the files the sync just wrote. The
    // assertion is fatal because the comparison after it needs the file.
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
    // The counter has the type of the protocol's row byte; the cast to int makes a failure print a
    // number and not a character.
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
    // These three may change: the two fetched files and the record that notes them. Giving them
    // their old times back lets one comparison cover the seven other recordings.
    for (const QString& fetched : {rows[1], kPicture, kRecord})
        after[fetched] = written.at(fetched);
    EXPECT_EQ(after, written) << "the others untouched";
}

// Each option writes what a download with it writes; a row counts as there only with
// all of its files, and one that lacks its partner is fetched again without a question.
TEST_F(LyrctlSyncTest, OptionsNameTheFilesAndARowNeedsAllOfThem)
{
    // The partner is the second file of row 0's pair, the one deleted between the two runs while
    // the first file stays.
    struct Case {
        const char* option;
        QStringList files;
        QString partnerOfRow0;
    };
    // With --raw the text and the picture are HEX files with a sidecar too, so nine rows make 18
    // files. With --sigmf only the seven sample recordings come in pairs, which makes 16.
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
        // The fixture takes the new directory and target takes the old one, which is deleted when
        // this round ends. Without the swap the second option would start in a folder full of the
        // first one's files.
        folder.swap(target);

        const CliRun first = sync({QString::fromLatin1(c.option)});
        EXPECT_EQ(first.exitCode, cli::Success) << first.err;
        EXPECT_EQ(first.lastLine(), "9 recordings: 9 done, 0 skipped, 0 failed.");
        EXPECT_EQ(FilesIn(folder.path()), c.files);

        ASSERT_TRUE(QFile::remove(folder.filePath(c.partnerOfRow0)));
        const CliRun again = sync({QString::fromLatin1(c.option)});
        EXPECT_EQ(again.exitCode, cli::Success);
        ASSERT_FALSE(again.lines.empty());
        // Only the status column is compared, from the last tab on, which leaves open which file
        // of the pair the line names. The assertion before it guards the index.
        EXPECT_EQ(again.lines[0].substr(again.lines[0].rfind('\t')), "\tdone");
        EXPECT_EQ(again.lastLine(), "9 recordings: 1 done, 8 skipped, 0 failed.");
        // The same set of names also shows that the half left behind was replaced, and that the
        // row was not saved under a second name ending in _2.
        EXPECT_EQ(FilesIn(folder.path()), c.files);
    }
}

TEST_F(LyrctlSyncTest, FailedRecordingIsReportedAndFetchedByTheNextRun)
{
    // The fault hits row 1 alone. Rows 2 to 8 must still come out as done, so one bad recording
    // does not end the sync, though it does turn the exit code into Failed.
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
    // Nine rows and the summary. It is fatal because the next line indexes into the list.
    ASSERT_EQ(mended.lines.size(), 10u);
    EXPECT_EQ(mended.lines[1], line(1, rows[1], "done"));
    EXPECT_EQ(mended.lastLine(), "9 recordings: 1 done, 8 skipped, 0 failed.");
    EXPECT_EQ(FilesIn(folder.path()), files);
}

// Ctrl-C during the second recording: it is cancelled, the third is not fetched, the
// first stays, nothing temporary is left, and the next run fetches the other two.
TEST_F(LyrctlSyncTest, InterruptStopsTheSyncAndTheNextRunFinishesIt)
{
    // The second recording has 4000 blocks against 2 for its neighbours, so that its transfer is
    // still running when the timer sees the request and raises the signal.
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {
            sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2),
            sim::SampleRecording(sim::ListEntryLine(2, "B3", "09:20", 7200000), sim::Signal::TwoTones, 0xC0, 4000),
            sim::SampleRecording(sim::ListEntryLine(3, "B3", "09:25", 7300000), sim::Signal::TwoTones, 0xC0, 2)};
    });
    const QStringList rows = {QStringLiteral("File1_327680Spls_7100000Hz.WAV"), QStringLiteral("File2_327680Spls_7200000Hz.WAV"),
                              QStringLiteral("File3_327680Spls_7300000Hz.WAV")};
    // The timer fires only while an event loop runs in this thread, which happens inside sync().
    // It therefore has to be connected and started before that call.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FileRequested(sim.received(), 1)) {
            // Stopped before the signal goes out: the request stays in received(), so each later
            // tick would raise SIGINT again, perhaps once lyrctl no longer holds it blocked, or
            // during the resumed run.
            poll.stop();
            raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
        }
    });
    poll.start(1);

    const CliRun interrupted = sync();

    EXPECT_EQ(interrupted.exitCode, cli::Failed);
    // The third recording has no line of its own and appears only in the summary, where 1 done, 1
    // failed and 1 not fetched add up to the three in the list.
    EXPECT_EQ(interrupted.lines, (std::vector<std::string>{line(0, rows[0], "done"),
                                                           line(1, rows[1], "failed: Download cancelled."),
                                                           "Sync cancelled: 1 done, 0 skipped, 1 failed, 1 not fetched."}));
    EXPECT_NE(interrupted.err.find("interrupted"), std::string::npos) << interrupted.err;
    EXPECT_EQ(FilesIn(folder.path()), QStringList{rows[0]});
    sigset_t mask;
    // With a null set the call changes nothing and only reads the mask. SIGINT must be unblocked
    // again after the run, or Ctrl-C would stay without effect in the test process.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));

    const CliRun resumed = sync();
    EXPECT_EQ(resumed.exitCode, cli::Success);
    EXPECT_EQ(resumed.lines, (std::vector<std::string>{line(0, rows[0], "skipped"), line(1, rows[1], "done"),
                                                       line(2, rows[2], "done"), "3 recordings: 2 done, 1 skipped, 0 failed."}));
    EXPECT_EQ(FilesIn(folder.path()), rows);
}

// The device's list moved on: a new recording took the first row, and the others moved
// down. The new one is fetched and saved beside the file of the one that held its row,
// the others are found under their old names, and a third run fetches nothing.
TEST_F(LyrctlSyncTest, ANewRecordingOnAnOldRowIsFetched)
{
    const sim::Recording first = Samples(1, "B3", "09:15", 7100000);
    const sim::Recording second = Samples(2, "B3", "09:20", 7200000);
    setRecordings({first, second});
    ASSERT_EQ(sync().exitCode, cli::Success);

    // The new recording has the kind and frequency of the one that held row 0, so its file name
    // would be the same. It differs in number, time and length, so a sync that went by names alone
    // would skip it.
    setRecordings({Samples(3, "B3", "10:00", 7100000, 3), first, second});
    sim.clearReceived();
    const CliRun shifted = sync();

    const QString old1 = QStringLiteral("File1_327680Spls_7100000Hz.WAV");
    const QString old2 = QStringLiteral("File2_327680Spls_7200000Hz.WAV");
    const QString beside = QStringLiteral("File1_327680Spls_7100000Hz_2.WAV");
    EXPECT_EQ(shifted.exitCode, cli::Success) << shifted.err;
    EXPECT_EQ(shifted.lines,
              (std::vector<std::string>{
                  line(0, beside, "done: saved beside " + old1.toStdString() + ", which holds another recording"),
                  line(1, old1, "skipped"), line(2, old2, "skipped"), "3 recordings: 1 done, 2 skipped, 0 failed."}));
    EXPECT_TRUE(FileRequested(sim.received(), 0));
    EXPECT_FALSE(FileRequested(sim.received(), 1));
    EXPECT_FALSE(FileRequested(sim.received(), 2));
    QTemporaryDir single;
    ASSERT_EQ(run({QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), single.path()}).exitCode,
              cli::Success);
    // The single download goes to an empty directory, so the new recording gets the plain name
    // there and the _2 name only in the synced folder.
    EXPECT_EQ(ReadAll(folder.filePath(beside)), ReadAll(single.filePath(old1))) << "the new recording";

    sim.clearReceived();
    const CliRun again = sync();
    EXPECT_EQ(again.lines, (std::vector<std::string>{line(0, beside, "skipped"), line(1, old1, "skipped"),
                                                     line(2, old2, "skipped"),
                                                     "3 recordings: 0 done, 3 skipped, 0 failed."}));
    expectNothingFetched(3);
}

// A raw copy written before the folder kept a record still names its recording in its
// sidecar: a text recording now on the row of an earlier picture is fetched, not
// skipped against the picture's copy.
TEST_F(LyrctlSyncTest, RawCopysSidecarSaysWhichRecordingItHolds)
{
    // Picture and text both have 0 Hz and sit on row 0, and --raw gives both the extension HEX.
    // Their names are therefore equal, and only the sidecar tells them apart.
    setRecordings({Picture(1, "S ", "13:10", 0, 16)});
    ASSERT_EQ(sync({QStringLiteral("--raw")}).exitCode, cli::Success);
    // Puts the folder in the state of one without a record. The assertion also shows that the raw
    // sync had written one.
    ASSERT_TRUE(QFile::remove(folder.filePath(kRecord)));
    setRecordings({sim::TextRecording(sim::ListEntryLine(2, "T ", "13:20", 0), "words")});

    const CliRun text = sync({QStringLiteral("--raw")});

    EXPECT_EQ(text.lines, (std::vector<std::string>{
                              line(0, QStringLiteral("File1_0Hz_2.HEX"),
                                   "done: saved beside File1_0Hz.HEX, which holds another recording"),
                              "1 recordings: 1 done, 0 skipped, 0 failed."}));
    // Already in sorted order, since a dot sorts before an underscore: the names without _2 come
    // first.
    EXPECT_EQ(FilesIn(folder.path()), (QStringList{QStringLiteral("File1_0Hz.HEX"), QStringLiteral("File1_0Hz.HEX.json"),
                                                   QStringLiteral("File1_0Hz_2.HEX"),
                                                   QStringLiteral("File1_0Hz_2.HEX.json")}));
}

// Headers that contradict their list entries: what arrived is saved under a name of its
// own kind (a picture never as WAV, samples never as TXT), the line says so, every
// picture starts from a blank canvas, and the next run finds them all.
TEST_F(LyrctlSyncTest, WhatArrivedIsSavedUnderItsOwnKindsName)
{
    // A full picture, then one of a single block whose entry says samples.
    setRecordings({Picture(1, "S ", "13:10", 0, sim::kPictureColumns), Picture(2, "B2", "13:20", 145500000, 8),
                   Samples(3, "T ", "13:30", 0), Samples(4, "S ", "13:40", 0)});
    const QString smallPicture = QStringLiteral("File2_163840Spls_145500000Hz.BMP");
    // The field others holds the second files of the sample pairs. They appear in the folder but
    // not in the printed lines, which name one file per row.
    struct Case {
        const char* option;
        QString samplesExtension;
        QStringList others;
    };
    const std::vector<Case> cases = {
        {"", QStringLiteral(".WAV"), {}},
        {"--sigmf", QStringLiteral(".sigmf-data"), {QStringLiteral("File3_0Hz.sigmf-meta"), QStringLiteral("File4_0Hz.sigmf-meta")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        QTemporaryDir target;
        // After the swap target is the previous directory, which serves below as a place for the
        // single download, outside the folder whose contents are compared.
        folder.swap(target);
        // Tests the first character: for the empty option the list must be empty, because a list
        // with an empty string would hand lyrctl an extra argument.
        const QStringList options = *c.option ? QStringList{QString::fromLatin1(c.option)} : QStringList{};
        const QStringList names = {QStringLiteral("File1_0Hz.BMP"), smallPicture,
                                   QStringLiteral("File3_0Hz") + c.samplesExtension,
                                   QStringLiteral("File4_0Hz") + c.samplesExtension};

        const CliRun first = sync(options);

        EXPECT_EQ(first.exitCode, cli::Success) << first.err;
        EXPECT_EQ(first.lines,
                  (std::vector<std::string>{line(0, names[0], "done"),
                                            line(1, names[1], "done: the header says a picture, the list entry's kind is \"B2\""),
                                            line(2, names[2], "done: the header says samples, the list entry's kind is \"T \""),
                                            line(3, names[3], "done: the header says samples, the list entry's kind is \"S \""),
                                            "4 recordings: 4 done, 0 skipped, 0 failed."}));
        EXPECT_EQ(FilesIn(folder.path()), Sorted(names + c.others));
        // The small picture as a download into a fresh display copy draws it: nothing of the first.
        const QString alone = target.filePath(QStringLiteral("alone.BMP"));
        ASSERT_EQ(run({QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--bmp"), alone}).exitCode,
                  cli::Success);
        // The full-width picture on row 0 was drawn just before this one in the sync, so columns
        // left over from it would make the two files differ.
        EXPECT_EQ(ReadAll(folder.filePath(smallPicture)), ReadAll(alone));

        sim.clearReceived();
        const CliRun again = sync(options);
        EXPECT_EQ(again.lastLine(), "4 recordings: 0 done, 4 skipped, 0 failed.");
        expectNothingFetched(4);
    }
}

// A link at an output's name is replaced, never followed: nothing is written outside
// the folder, and the new file has the usual permissions, not those of the link's target.
TEST_F(LyrctlSyncTest, OutputsReplaceLinksAtTheirNames)
{
    setRecordings({Picture(1, "S ", "13:10", 0, 16), Samples(2, "B3", "09:15", 7100000)});
    const QStringList names = {QStringLiteral("File1_0Hz.BMP"), QStringLiteral("File2_327680Spls_7100000Hz.WAV")};
    struct Case {
        QStringList command;  // after --dir FOLDER
        bool targetsExist;
    };
    // The sync case uses links whose targets do not exist, since following such a link would
    // create a file outside. The downloads use links to existing files, where following would
    // overwrite one.
    const std::vector<Case> cases = {
        {{QStringLiteral("sync")}, false},
        {{QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--overwrite")}, true},
        {{QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--overwrite")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(u' ').toStdString());
        QTemporaryDir target;
        folder.swap(target);
        QTemporaryDir outside;
        for (const QString& name : names) {
            if (c.targetsExist) {
                ASSERT_TRUE(WriteAll(outside.filePath(name), "outside"));
                // Owner read and write is 0600, deliberately different from the 0644 expected
                // below, so a mode copied from the link's target would show.
                ASSERT_TRUE(QFile::setPermissions(outside.filePath(name), QFile::ReadOwner | QFile::WriteOwner));
            }
            ASSERT_TRUE(QFile::link(outside.filePath(name), folder.filePath(name)));
        }

        const CliRun written = run(c.command + QStringList{QStringLiteral("--dir"), folder.path()});

        EXPECT_EQ(written.exitCode, cli::Success) << written.err;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            if (c.targetsExist)
                EXPECT_EQ(ReadAll(outside.filePath(name)), (Bytes{'o', 'u', 't', 's', 'i', 'd', 'e'}));
            else
                EXPECT_FALSE(QFileInfo::exists(outside.filePath(name)));
        }
        // A download replaces only the link of its own row, so the row in the command picks the
        // name to check. For the sync the first name stands for both.
        const QString& replaced = c.command[0] == u"sync" ? names[0] : names[c.command[1].toInt()];
        EXPECT_FALSE(QFileInfo(folder.filePath(replaced)).isSymLink());
        // 0644 is what a umask of 022 leaves of 0666, so this expectation goes with that umask.
        EXPECT_EQ(OwnMode(folder.filePath(replaced)), mode_t{0644});
    }
}

// A folder that takes no file is named, with the system's reason, before anything is
// fetched.
TEST_F(LyrctlSyncTest, AFolderThatTakesNoFileIsNamedBeforeAnyTransfer)
{
    // This directory exists but the kernel lets nobody create files in it, not even root. A folder
    // made read-only by its permissions would not stop a test run as root.
    const QString unwritable = QStringLiteral("/proc");
    // The sync last: what the simulator received then is the sync's alone.
    for (const QStringList& command : {QStringList{QStringLiteral("download"), QStringLiteral("0")}, QStringList{QStringLiteral("sync")}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        sim.clearReceived();
        const CliRun refused = run(command + QStringList{QStringLiteral("--dir"), unwritable});
        EXPECT_EQ(refused.exitCode, cli::Failed);
        const std::string designed(recorder::text::CannotWrite);
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the text and a space. The next check wants at least one more character after them.
        EXPECT_EQ(refused.lastLine().rfind(designed + ' ', 0), 0u) << refused.lastLine();
        EXPECT_GT(refused.lastLine().size(), designed.size() + 1) << "with the system's reason";
        EXPECT_FALSE(FileRequested(sim.received(), 0));
    }
    // Each round clears the received bytes first, so only those of the sync are left here. A plain
    // download may load the list, which is why this check is not inside the loop.
    EXPECT_FALSE(Received(sim.received(), {CMD_RECORDER, 1})) << "sync did not even load the list";
}

TEST_F(LyrctlSyncTest, UsageErrorsAndNoConnection)
{
    const QString missing = folder.filePath(QStringLiteral("nowhere"));
    // Three ways to misuse the command: no folder given, a folder that does not exist, and two
    // output options that exclude each other. The folder must still be empty afterwards, also
    // after the last one, which names it.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("sync")}, QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), missing},
          QStringList{QStringLiteral("sync"), QStringLiteral("--dir"), folder.path(), QStringLiteral("--raw"),
                      QStringLiteral("--sigmf")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(run(arguments).exitCode, cli::UsageError);
    }
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());

    // The port is read while the simulator still runs and used after it has stopped, so the
    // connection goes to a port where nothing listens any more.
    const uint16_t port = sim.port();
    sim.stop();
    const CliRun nobody = RunLyrctl({QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port),
                                     QStringLiteral("sync"), QStringLiteral("--dir"), folder.path()});
    EXPECT_EQ(nobody.exitCode, cli::NoConnection);
    EXPECT_EQ(nobody.lastLine(), std::string(text::NoConnection));
}

}  // namespace
}  // namespace lyr::test
