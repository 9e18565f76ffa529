// Ctrl-C in lyrctl's device commands, run in-process against the simulated device:
// what stops cleanly, what refuses to stop, and that a Ctrl-C after the end changes
// nothing. SIGINT is raised in this thread once the device has processed what the
// case names.
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Lyrctl.h"
#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/SimMemory.h"
#include "tests/support/QuickSimulator.h"

namespace lyr::test {
namespace {

struct CommandRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;

    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
};

bool InterruptBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1;
}

// Standard output that raises SIGINT in this thread as soon as `trigger` has been
// written to it: the command has its result then, and only its exit is left.
class InterruptingOutput : public std::stringbuf {
public:
    explicit InterruptingOutput(std::string trigger) : trigger_(std::move(trigger)) {}
    bool raised() const { return raised_; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        const std::streamsize written = std::stringbuf::xsputn(text, count);
        check();
        return written;
    }
    int_type overflow(int_type c) override
    {
        const int_type result = std::stringbuf::overflow(c);
        check();
        return result;
    }
    int sync() override
    {
        check();
        return std::stringbuf::sync();
    }

private:
    void check()
    {
        if (!raised_ && str().find(trigger_) != std::string::npos) {
            raised_ = true;
            raise(SIGINT);
        }
    }

    std::string trigger_;
    bool raised_ = false;
};

class LyrctlInterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(StartQuickSimulator(sim));
        ASSERT_FALSE(InterruptBlocked());
    }

    QStringList device() const { return {QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())}; }

    static CommandRun collect(int exitCode, const std::string& out, const std::string& err)
    {
        CommandRun run{exitCode, {}, err};
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            run.lines.push_back(line);
        return run;
    }

    // Runs the command and raises SIGINT once `due` holds, checked on the event loop.
    CommandRun runInterruptedWhen(const QStringList& command, const std::function<bool()>& due)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (due()) {
                poll.stop();
                raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
            }
        });
        poll.start(1);
        std::ostringstream out;
        std::ostringstream err;
        const int exitCode = cli::RunLyrctl(device() + command, out, err);
        return collect(exitCode, out.str(), err.str());
    }

    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

// Stopping an update halfway would leave the device without working firmware.
TEST_F(LyrctlInterruptTest, FirmwareUpdateSaysItCannotStopAndGoesOn)
{
    const std::vector<uint8_t> content = FirmwareBytes(40 * 1024);
    const QString file = WriteFirmwareFile(folder.path(), QStringLiteral("LAN40960.BIN"), content);
    const auto packets = [this] { return sim.firmwareResult().packets; };

    const CommandRun run = runInterruptedWhen({QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan"), file},
                                       [&] { return packets() >= 3; });

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lastLine(), std::string(text::TransferFinished));
    EXPECT_NE(run.err.find("cannot be stopped safely"), std::string::npos) << run.err;
    EXPECT_TRUE(sim.firmwareResult().complete);
    EXPECT_EQ(sim.firmwareResult().image, content);
    EXPECT_FALSE(InterruptBlocked());
}

// A write or clear stops once the slot in flight is acknowledged, and says how far it came.
TEST_F(LyrctlInterruptTest, MemoryWriteAndClearStopAfterTheSlotInFlight)
{
    const std::vector<uint8_t> content(16128, 0x5A);
    ASSERT_TRUE(WriteBytes(path("mine.Mem"), content));
    const std::vector<QStringList> commands{
        {QStringLiteral("memory"), QStringLiteral("write"), path("mine.Mem")},
        {QStringLiteral("memory"), QStringLiteral("clear"), QStringLiteral("--yes")},
    };
    for (const QStringList& command : commands) {
        const auto stored = [this] {
            int count = 0;
            sim.withModel([&count](sim::DeviceModel& model) { count = model.memorySlots().recordsStored(); });
            return count;
        };
        const int before = stored();

        const CommandRun run = runInterruptedWhen(command, [&] { return stored() - before >= 12; });

        const int written = stored() - before;
        EXPECT_GE(written, 12) << command.join(u' ').toStdString();
        EXPECT_LT(written, 63);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lastLine(), "Stopped after " + std::to_string(written) + " of 63 slots.") << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        EXPECT_FALSE(InterruptBlocked());
    }
}

// A Ctrl-C that comes once the command has printed its result is not its business.
TEST_F(LyrctlInterruptTest, ACtrlCAfterTheEndChangesNothing)
{
    const std::vector<uint8_t> content = FirmwareBytes(700);
    const QString firmware = WriteFirmwareFile(folder.path(), QStringLiteral("LAN00700.BIN"), content);
    struct Case {
        QStringList command;
        std::string lastLine;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("list")}, std::string(recorder::text::ListLoaded)},
        {{QStringLiteral("memory"), QStringLiteral("read"), QStringLiteral("--out"), path("read.Mem")}, "Read from LYR74!"},
        {{QStringLiteral("memory"), QStringLiteral("clear"), QStringLiteral("--yes")}, "16128  OK!"},
        {{QStringLiteral("firmware"), QStringLiteral("--kind"), QStringLiteral("lan"), firmware},
         std::string(text::TransferFinished)},
        {{QStringLiteral("scan"), QStringLiteral("--area"), QStringLiteral("0,0,20,20"), QStringLiteral("--out"),
          path("screen.bmp")},
         "All data received!"},
    };
    for (const Case& c : cases) {
        InterruptingOutput output(c.lastLine);
        std::ostream out(&output);
        std::ostringstream err;

        const int exitCode = cli::RunLyrctl(device() + c.command, out, err);

        EXPECT_TRUE(output.raised()) << c.lastLine;
        EXPECT_EQ(exitCode, 0) << c.lastLine << err.str();
        const CommandRun run = collect(exitCode, output.str(), err.str());
        EXPECT_EQ(run.lastLine(), c.lastLine);
        EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << run.err;
        EXPECT_FALSE(InterruptBlocked());
    }
}

}  // namespace
}  // namespace lyr::test
