// lyrctl's log, run as the built program against the simulated device: without -v
// it writes none, -v (or --verbose) writes what each operation does at info level,
// -vv adds the details at debug level; all of it on stderr, so stdout is the same
// at every level. Device text reaches the log escaped.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/QuickSimulator.h"

namespace lyr {
namespace {

// Runs lyrctl as a child process and checks which log lines reach stderr at each verbosity, and in
// what form. The fixture starts a simulated device on a loopback port and a temporary folder; a
// test may change the device's model before it launches the program. The fixture's run gives the
// child a controlled environment, waits for it to end and returns exit code and both streams in
// one result. The tests then search stderr by line prefix and compare whole stdout contents
// between runs.
struct LyrctlRun {
    // Stays -1 after a timeout, and run also sets it to -1 after a crash, so neither can pass for
    // the 0 the tests require.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Matches only at the start of a line: a prefix quoted inside another message does not count,
    // and a line break let through from device text would show up as a line of its own.
    bool logged(const QByteArray& start) const
    {
        for (const QByteArray& line : err.split('\n')) {
            if (line.startsWith(start))
                return true;
        }
        return false;
    }
};

class LyrctlLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(test::StartQuickSimulator(sim));
    }

    QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    LyrctlRun run(const QStringList& flags, const QStringList& command) const
    {
        QProcess lyrctl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Rules inherited from the caller's shell would override the filter rules a program sets
        // itself, and so change which levels appear.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        // The type in front of each line tells info from debug.
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
        // Keeps the user's own settings, a qtlogging.ini among them, out of the child.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        lyrctl.setProcessEnvironment(environment);
        const QStringList device{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())};
        lyrctl.start(QStringLiteral(LYRCTL_PATH), device + flags + command);
        LyrctlRun result;
        if (!lyrctl.waitForFinished(60000)) {
            lyrctl.kill();
            lyrctl.waitForFinished();
            // ADD_FAILURE rather than an ASSERT, which would need a function returning void. The
            // caller gets a result with exit code -1.
            ADD_FAILURE() << "lyrctl did not end within 60 s: " << command.join(u' ').toStdString();
            return result;
        }
        result.exitCode = lyrctl.exitStatus() == QProcess::NormalExit ? lyrctl.exitCode() : -1;
        result.out = lyrctl.readAllStandardOutput();
        result.err = lyrctl.readAllStandardError();
        return result;
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

// Both expected lines are prefixes for logged, cut off before the text that may vary, such as what
// follows "succeeded,".
struct FeatureCase {
    const char* label;
    QStringList command;
    const char* infoLine;   // written with -v
    const char* debugLine;  // written with -vv only
};

TEST_F(LyrctlLog, EachFeatureLogsInfoWithVAndDetailsWithVvOnStderrOnly)
{
    const QString lanFile = test::WriteFirmwareFile(folder.path(), QStringLiteral("LAN00700.BIN"),
                                                    test::FirmwareBytes(700));
    ASSERT_FALSE(lanFile.isEmpty());
    const FeatureCase cases[] = {
        {"firmware", {QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan"), lanFile},
         "info lyr.firmware: update ended: succeeded,", "debug lyr.firmware: packet of"},
        {"scan", {QStringLiteral("scan"), QStringLiteral("--out"), file("screen.png")},
         "info lyr.display: scan ended: succeeded, \"All data received!\", reply code", "debug lyr.display: column 0 received"},
        {"memory", {QStringLiteral("memory"), QStringLiteral("read"), QStringLiteral("--out"), file("slots.Mem")},
         "info lyr.memory: 63 of 63 slots received", "debug lyr.memory: slot 1 received"},
        {"list", {QStringLiteral("list")}, "info lyr.recorder: list started", "debug lyr.recorder: entry 0"},
    };
    for (const FeatureCase& feature : cases) {
        SCOPED_TRACE(feature.label);
        // The baseline for the three runs below. All four use the same command line, so a later
        // run meets the output file of an earlier one and must still end with the same exit code
        // and stdout.
        const LyrctlRun quiet = run({}, feature.command);
        const LyrctlRun info = run({QStringLiteral("-v")}, feature.command);
        const LyrctlRun longInfo = run({QStringLiteral("--verbose")}, feature.command);
        const LyrctlRun debug = run({QStringLiteral("-vv")}, feature.command);

        // Fatal, because comparing the other runs with a failed baseline would prove nothing.
        ASSERT_EQ(quiet.exitCode, 0) << quiet.out.toStdString() << quiet.err.toStdString();
        EXPECT_FALSE(quiet.logged("info lyr.") || quiet.logged("debug lyr.")) << quiet.err.toStdString();
        for (const LyrctlRun* verbose : {&info, &longInfo}) {
            EXPECT_TRUE(verbose->logged(feature.infoLine)) << verbose->err.toStdString();
            EXPECT_TRUE(verbose->logged("info lyr.link: connection")) << verbose->err.toStdString();
            EXPECT_FALSE(verbose->logged("debug lyr.")) << verbose->err.toStdString();
        }
        // The levels add up: -vv must still write the info line.
        EXPECT_TRUE(debug.logged(feature.infoLine)) << debug.err.toStdString();
        EXPECT_TRUE(debug.logged(feature.debugLine)) << debug.err.toStdString();
        EXPECT_TRUE(debug.logged("debug lyr.link: sent")) << debug.err.toStdString();

        for (const LyrctlRun* verbose : {&info, &longInfo, &debug}) {
            EXPECT_EQ(verbose->exitCode, quiet.exitCode);
            EXPECT_EQ(verbose->out, quiet.out);
        }
    }
}

// A list entry carrying a terminal's escape sequence and a line break is written
// escaped: the log cannot clear a screen or forge a line of its own.
TEST_F(LyrctlLog, DeviceTextIsEscapedInTheLog)
{
    sim.withModel([](sim::DeviceModel& model) {
        // Replaces the whole list, so this recording is entry 0. The hex escape ends at "[", which
        // is no hex digit, leaving one ESC byte followed by "[2J".
        model.recorder().recordings() = {sim::TextRecording("0001 T \x1b[2J\nfake line", "text")};
    });
    const LyrctlRun debug = run({QStringLiteral("-vv")}, {QStringLiteral("list")});
    ASSERT_EQ(debug.exitCode, 0) << debug.err.toStdString();
    EXPECT_TRUE(debug.logged("debug lyr.recorder: entry 0 \"0001 T \\u001B[2J\\nfake line\""))
        << debug.err.toStdString();
    EXPECT_FALSE(debug.err.contains('\x1b'));
    EXPECT_FALSE(debug.logged("fake line"));
}

}  // namespace
}  // namespace lyr
