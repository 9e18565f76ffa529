// lyrctl run in-process against the simulated device: what each command prints,
// with its end text last, and the exit status the contract gives it.
#include "cli/Lyrctl.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/FirmwareNames.h"
#include "link/Protocol.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/QuickSimulator.h"

namespace lyr {
namespace {

using Bytes = std::vector<uint8_t>;
using cli::RunLyrctl;

// Failing table rows are named by their label rather than dumped as bytes.
template <class Row>
    requires requires(const Row& row) { row.label; }
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

std::string Text(std::string_view text) { return std::string(text); }

// What one run of lyrctl left behind. exitCode stays at -1 until runAt stores the returned status.
struct Outcome {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;

    // Gives an empty string when nothing was printed, since back() must not be called on an empty
    // vector.
    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
    // Compares whole lines, so text that appears only as part of a longer line does not count.
    bool printed(const std::string& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

class LyrctlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a folder or a listening
        // simulator.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(test::StartQuickSimulator(sim));
    }

    QString deviceAddress() const { return QStringLiteral("127.0.0.1:%1").arg(sim.port()); }

    Outcome run(const QStringList& command) const
    {
        return runAt(deviceAddress(), command);
    }

    // Static and separate from run() so that a test can pass an address other than the
    // simulator's, such as one with a port out of range.
    static Outcome runAt(const QString& address, const QStringList& command)
    {
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        // The device option goes in front of the command, so the command's own arguments remain
        // last, as a user would type them.
        outcome.exitCode = RunLyrctl(QStringList{QStringLiteral("--device"), address} + command, out, err);
        std::istringstream lines(out.str());
        // getline drops the line ends and also yields a last line that has none; no output at all
        // leaves the vector empty.
        for (std::string line; std::getline(lines, line);)
            outcome.lines.push_back(line);
        outcome.err = err.str();
        return outcome;
    }

    // Everything lyrctl wrote, once it has closed its connection.
    Bytes receivedAfterClose()
    {
        // The simulator notices the disconnection through the event loop, some time after
        // RunLyrctl has returned. Reading the bytes only then makes sure that late ones are
        // included.
        EXPECT_TRUE(test::waitUntil([&] { return !sim.isConnected(); }));
        return sim.received();
    }

    // The file lies in the fixture's temporary folder, which is removed together with the fixture.
    // The result is the path to hand to lyrctl.
    QString firmwareFile(const QString& name, const Bytes& content) const
    {
        return test::WriteFirmwareFile(folder.path(), name, content);
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

TEST_F(LyrctlTest, ConnectReportsTheAddress)
{
    const Outcome outcome = run({QStringLiteral("connect")});

    EXPECT_EQ(outcome.exitCode, cli::Success);
    EXPECT_EQ(outcome.lastLine(), "Connected to " + deviceAddress().toStdString());
    // The simulator may accept the connection only after lyrctl has closed it again.
    EXPECT_TRUE(test::waitUntil([&] { return sim.connectionCount() >= 1; }));
}

TEST_F(LyrctlTest, NoListenerMeansNoConnection)
{
    sim.stop();  // its port is free now and nothing listens there

    // The address is well formed, so the command gets past argument checking and fails at
    // connecting: the status is NoConnection, not UsageError.
    const Outcome outcome = run({QStringLiteral("identify")});

    EXPECT_EQ(outcome.exitCode, cli::NoConnection);
    EXPECT_EQ(outcome.lastLine(), Text(text::NoConnection));
}

// One reply to the identify command and the state line expected for it.
struct Identify {
    const char* label;
    int reply;
    const char* stateLine;
};

// Adds the parameter to the fixture, so the test can use both run() and GetParam().
class LyrctlIdentifyTest : public LyrctlTest, public ::testing::WithParamInterface<Identify> {};

TEST_P(LyrctlIdentifyTest, PrintsStateThenVersions)
{
    auto config = sim.config();
    // The configuration is copied, changed in one field and set again, which leaves the
    // simulator's other settings as StartQuickSimulator made them.
    config.identifyReply = GetParam().reply;
    sim.setConfig(config);

    const Outcome outcome = run({QStringLiteral("identify")});

    EXPECT_EQ(outcome.exitCode, cli::Success);
    // Comparing the whole list also fixes the order and rules out additional lines.
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{GetParam().stateLine, "LAN V03; LYR0001 V010"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, LyrctlIdentifyTest,
                         ::testing::Values(Identify{"FactoryImage", ACK_FACTORY_IMAGE, "Factory Image active"},
                                           Identify{"Software", ACK_APPLICATION, "LYR Software active"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LyrctlTest, IdentifyFailsOnAnyOtherReply)
{
    // The first round answers with a byte that names neither state, the second, with an empty
    // optional, does not answer at all.
    for (const std::optional<int> reply : {std::optional<int>(NACK_RX_Queue), std::optional<int>()}) {
        SCOPED_TRACE(reply ? std::to_string(*reply) : std::string("silent"));
        sim.setIdentifyOverride(reply);

        const Outcome outcome = run({QStringLiteral("identify")});

        EXPECT_EQ(outcome.exitCode, cli::Failed);
        EXPECT_FALSE(outcome.printed("Factory Image active"));
        EXPECT_FALSE(outcome.printed("LYR Software active"));
        // Only silence has to end with the timeout text; for the refused reply the exit status and
        // the two absent state lines are what counts.
        if (!reply) {
            EXPECT_EQ(outcome.lastLine(), Text(text::Timeout));
        }
    }
}

TEST_F(LyrctlTest, FirmwareLanEndsWithSuccess)
{
    const Bytes content = test::FirmwareBytes(700);
    const QString file = firmwareFile(QStringLiteral("LAN00700.BIN"), content);

    const Outcome outcome = run({QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan"), file});

    EXPECT_EQ(outcome.exitCode, cli::Success);
    EXPECT_EQ(outcome.lastLine(), Text(text::TransferFinished));
    // The exit status shows lyrctl's view of the transfer; comparing the image shows that all 700
    // bytes also arrived unchanged and without padding.
    EXPECT_EQ(sim.firmwareResult().image, content);
}

TEST_F(LyrctlTest, CompatibilityQuestionIsAnsweredYesOnlyWithYesOption)
{
    auto config = sim.config();
    config.softwareVersion = 0x12;  // installed "012" is newer than the file's 10
    sim.setConfig(config);
    const Bytes content = test::FirmwareBytes(300);
    const QString file = firmwareFile(QStringLiteral("LYR0001V10.QFW"), content);
    const QStringList command{QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("app"), file};
    const std::string question = Text(text::OlderFirmwareQuestion);

    // Without --yes the question is answered with No, which ends the run as Failed rather than as
    // a usage error, because the arguments themselves were valid.
    const Outcome refused = run(command);

    EXPECT_EQ(refused.exitCode, cli::Failed);
    EXPECT_TRUE(refused.printed(question + " [No]")) << refused.lastLine();
    // Only "Synchronize" reached the device: identify, then the version request.
    EXPECT_EQ(receivedAfterClose(), (Bytes{CMD_IDENTIFY, CMD_VERSIONS}));

    // The same command and file as before, so the option alone accounts for the different result.
    // The question is still printed, now with the answer Yes.
    const Outcome accepted = run(command + QStringList{QStringLiteral("--yes")});

    EXPECT_EQ(accepted.exitCode, cli::Success);
    EXPECT_TRUE(accepted.printed(question + " [Yes]"));
    EXPECT_EQ(accepted.lastLine(), Text(text::TransferFinished));
    EXPECT_EQ(sim.firmwareResult().image, content);
}

TEST_F(LyrctlTest, UsageErrorsExitWithTwoBeforeConnecting)
{
    const QString lanFile = firmwareFile(QStringLiteral("LAN00300.BIN"), test::FirmwareBytes(300));
    const QString missing = folder.filePath(QStringLiteral("MISSING.BIN"));
    // In order: an unknown command, an unknown option, a surplus argument, a file that does not
    // exist, an unknown kind, a missing --kind, a missing file and no command at all. The rows
    // about the kind use an existing file, so the file cannot be the reason for the error.
    const std::vector<QStringList> commands{
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--bogus"), QStringLiteral("connect")},
        {QStringLiteral("connect"), QStringLiteral("extra")},
        {QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan"), missing},
        {QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("rom"), lanFile},
        {QStringLiteral("firmware"), lanFile},
        {QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan")},
        {},
    };
    for (const QStringList& command : commands) {
        // The joined command names the failing row; it is empty for the row without a command.
        SCOPED_TRACE(command.join(' ').toStdString());

        const Outcome outcome = run(command);

        EXPECT_EQ(outcome.exitCode, cli::UsageError);
        // Usage errors go to the error stream only, so a script reading the standard output sees
        // nothing.
        EXPECT_TRUE(outcome.lines.empty());
        // The reason and where to read more; not the whole help text.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
        EXPECT_NE(outcome.err.find("Run 'lyrctl --help' for usage."), std::string::npos);
    }
    // A port has 16 bits and ends at 65535, so 99999 is refused as a usage error and not tried as
    // a connection.
    const Outcome badAddress = runAt(QStringLiteral("127.0.0.1:99999"), {QStringLiteral("connect")});
    EXPECT_EQ(badAddress.exitCode, cli::UsageError);
    // Checked once at the end, the count covers every command above, since they all ran against
    // the same simulator.
    EXPECT_EQ(sim.connectionCount(), 0);
}

TEST_F(LyrctlTest, EveryCommandHasItsOwnHelp)
{
    for (const char* command : {"connect", "identify", "firmware"}) {
        SCOPED_TRACE(command);
        const Outcome outcome = run({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(outcome.exitCode, cli::Success);
        // The usage line ends in FILE for a command that takes one. Either form is accepted for
        // each command, so the loop needs no table of which is which.
        EXPECT_TRUE(outcome.printed(std::string("Usage: lyrctl ") + command + " [OPTIONS]")
                    || outcome.printed(std::string("Usage: lyrctl ") + command + " [OPTIONS] FILE"));
    }
    // Help without a command is a success too, unlike the empty command line in the test above.
    const Outcome overall = run({QStringLiteral("--help")});
    EXPECT_EQ(overall.exitCode, cli::Success);
    EXPECT_EQ(sim.connectionCount(), 0);
}

}  // namespace
}  // namespace lyr
