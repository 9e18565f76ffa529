// The link against a hostile device: one that never stops sending, answers two
// replies in one segment, drops the link in the middle of an update and then
// acknowledges anything, or accepts and closes at once; and the link's own rules for
// a changed address, an operation started from a frame handler, and an exception
// that leaves the program.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <sstream>
#include <stdexcept>

#include "cli/Lyrctl.h"
#include "link/Identification.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "link/Timing.h"
#include "sim/Frame.h"
#include "tests/support/Finish.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TimingScale.h"
#include "ui/GuardedRun.h"

namespace lyr::test {
namespace {

struct LyrctlRun {
    int exitCode = -1;
    std::string out;
    std::string lastLine() const
    {
        std::istringstream lines(out);
        std::string line, last;
        while (std::getline(lines, line))
            last = line;
        return last;
    }
};

LyrctlRun RunLyrctlAt(uint16_t port, QStringList command)
{
    std::ostringstream out, err;
    LyrctlRun run;
    run.exitCode = cli::RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port)}
                                      + command,
                                  out, err);
    run.out = out.str();
    return run;
}

using test::TimingScale;

class LinkFaultsTest : public SimFixture {
protected:
    QString lanFirmware(size_t size)
    {
        EXPECT_TRUE(folder.isValid());
        return WriteFirmwareFile(folder.path(), QStringLiteral("LAN00700.BIN"), FirmwareBytes(size));
    }
    QTemporaryDir folder;
};

// Without a bound on each read the link never hands a frame over: the reply is lost,
// timers and the user wait, and memory grows without end.
TEST_F(LinkFaultsTest, AnEndlessStreamLeavesRepliesAndMemoryInBounds)
{
    connectSession();
    sim.setFlood(true);
    Identification identification(*session);

    const Outcome outcome = Finish(identification.identify());

    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    EXPECT_TRUE(identification.softwareActive());
    EXPECT_LE(session->queuedHighWaterBytes(),
              Session::kHeldBudgetBytes + Link::kReadChunkBytes + Session::kEventOverheadBytes * (Link::kReadChunkBytes / kMinFrameTotal));
    session.reset();  // the session goes although the device goes on sending
}

// The most the queue may hold: its budget, and what one read brings on top, as the
// smallest frames with their bookkeeping.
constexpr size_t kQueueBound =
    Session::kHeldBudgetBytes + Link::kReadChunkBytes + Session::kEventOverheadBytes * (Link::kReadChunkBytes / kMinFrameTotal);

// A device that sends one-word status frames without pause from the moment of
// connecting, and answers inside that stream. An identify whose held frames fill the
// queue before it waits must take them when it does, and the link read on. Each reply
// comes behind all that the socket buffers hold (megabytes of frames): at ten times the
// product's timing a slow build still reads through that in time, while a link that
// stops reading never gets there.
TEST_F(LinkFaultsTest, IdentifyGoesThroughAStreamOfSmallFrames)
{
    const TimingScale roomForTheBacklog(10.0);
    sim.setFloodFrameWords(1);
    sim.setFlood(true);
    connectSession();
    Identification identification(*session);

    // A stall shows as a time-out in some runs only: enough of them that one would.
    for (int run = 0; run < 20; ++run) {
        const Outcome outcome = Finish(identification.identify());
        ASSERT_TRUE(outcome.success()) << "run " << run << ": " << outcome.text.toStdString();
    }
    EXPECT_LE(session->queuedHighWaterBytes(), kQueueBound);
}

QCoro::Task<bool> WaitForReply(Operation* op)
{
    co_await op->waitWhile([op] { return op->replyCode() == NO_REPLY && op->transferActive(); });
    co_return true;
}

// The operation runs on while the flood comes: its frames are held until the queue is
// full and the link stops reading. Then it asks, and waits: it takes what is queued,
// the link reads again and its reply comes; the queue never grew past one read over its
// budget, and the next operation goes through. At ten times the product's timing, so
// that a read pass has time for many reads: one that read on regardless would show.
TEST_F(LinkFaultsTest, AFloodHeldForAnOperationStopsReadingUntilItWaits)
{
    const TimingScale longReadPasses(10.0);
    sim.setFloodFrameWords(1);
    sim.setFlood(true);
    connectSession();
    {
        Operation op(*session, Page::Update);
        ASSERT_TRUE(op);
        ASSERT_TRUE(waitUntil([&] { return !session->link().reading(); })) << "the held frames fill the queue";
        // Asked only now, the reply comes behind everything the link has not read.
        op.startTransfer();
        op.setReplyCode(NO_REPLY);
        op.SendCommand({CMD_IDENTIFY});

        EXPECT_TRUE(Finish(WaitForReply(&op), 30000));

        // The reply came after the queue had filled: the link read again.
        EXPECT_EQ(op.replyCode(), ACK_APPLICATION) << "the reply, not a time-out";
        EXPECT_LE(session->queuedHighWaterBytes(), kQueueBound);
    }
    Identification identification(*session);
    const Outcome next = Finish(identification.identify(), 30000);
    EXPECT_TRUE(next.success()) << next.text.toStdString();
}

TEST_F(LinkFaultsTest, LyrctlIdentifiesAFloodingDeviceAndExits)
{
    sim.setFlood(true);

    const LyrctlRun run = RunLyrctlAt(sim.port(), {QStringLiteral("identify")});

    EXPECT_EQ(run.exitCode, cli::Success);
    EXPECT_NE(run.out.find("LYR Software active"), std::string::npos) << run.out;
}

// The device answers a LAN-driver start with 90 and, having nothing to clear, its
// ready 0 in the same segment: the update must see both, in order.
TEST_F(LinkFaultsTest, TwoRepliesInOneSegmentAreBothSeen)
{
    auto config = sim.config();
    config.clearingMs = 0;
    sim.setConfig(config);
    sim.setCoalesceWrites(true);

    const LyrctlRun run = RunLyrctlAt(sim.port(), {QStringLiteral("firmware"), QStringLiteral("--kind"),
                                                   QStringLiteral("lan"), lanFirmware(700)});

    EXPECT_EQ(run.exitCode, cli::Success) << run.out;
    EXPECT_EQ(run.lastLine(), std::string(text::TransferFinished));
    EXPECT_EQ(sim.firmwareResult().image, FirmwareBytes(700));
}

// The link drops with a packet unacknowledged; the link reconnects at once
// and the new connection, which never saw a start command, acknowledges the rest.
TEST_F(LinkFaultsTest, AnUpdateEndsWithTheConnectionItStartedOn)
{
    sim::FirmwareFaults faults;
    faults.dropAtPacket = 1;
    sim.setFirmwareFaults(faults);
    auto config = sim.config();
    config.clearingMs = 20;
    sim.setConfig(config);

    const LyrctlRun run = RunLyrctlAt(sim.port(), {QStringLiteral("firmware"), QStringLiteral("--kind"),
                                                   QStringLiteral("lan"), lanFirmware(2000)});

    EXPECT_EQ(run.exitCode, cli::Failed) << run.out;
    EXPECT_EQ(run.lastLine(), std::string(text::Timeout));
    EXPECT_EQ(run.out.find(std::string(text::TransferFinished)), std::string::npos);
}

// Reconnecting after a dropped connection pauses like any other attempt: a device
// on a radio link must not be stormed.
TEST_F(LinkFaultsTest, APeerThatClosesAtOnceIsNotStormed)
{
    sim.setAcceptAndClose(true);
    session->link().setLinkEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return sim.connectionCount() >= 1; }));
    const int before = sim.connectionCount();
    QTest::qWait(300);
    const int made = sim.connectionCount() - before;
    // One attempt per pause (11 ms at the tests' time scale) at the most.
    EXPECT_LE(made, 300 / timing::ms(timing::ReconnectPauseMs) + 5);
    EXPECT_GE(made, 1);
}

// The link is off (as after a failed send) when the address changes: the next
// "Find WLAN Connection" goes to the new address, although the old one answers too.
TEST(LinkAddressTest, ANewAddressIsUsedWhileTheLinkIsDown)
{
    sim::DeviceSimulator oldDevice, newDevice;
    ASSERT_TRUE(oldDevice.start(0));
    ASSERT_TRUE(newDevice.start(0));
    ScriptedPrompt prompt;
    Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), oldDevice.port());
    ASSERT_TRUE(session.firstConnection());
    session.link().setLinkEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !session.wlanTicked(); }));

    session.setDeviceAddress(QStringLiteral("127.0.0.1"), newDevice.port());
    ASSERT_TRUE(Finish(session.findConnection()));

    EXPECT_TRUE(newDevice.waitForConnection(1, 2000));
    // The old device may take its first connection from the backlog only now.
    EXPECT_TRUE(waitUntil([&] { return oldDevice.connectionCount() >= 1; }));
    EXPECT_EQ(oldDevice.connectionCount(), 1);
}

// An operation started from inside a frame handler gets the frames that follow.
TEST_F(LinkFaultsTest, AnOperationStartedByAFrameHandlerGetsItsFrames)
{
    connectSession();
    Identification identification(*session);
    std::optional<Outcome> nested;
    bool started = false;
    const auto subscription = session->subscribe(FrameItem::Versions, [&](std::span<const uint8_t>) {
        if (!std::exchange(started, true))
            identification.identify().then([&](const Outcome& outcome) { nested = outcome; });
        return ItemReply::table();
    });
    auto versions = sim::Word(FRAME_VERSIONS);
    const auto second = sim::Word(0);
    versions.insert(versions.end(), second.begin(), second.end());

    ASSERT_TRUE(sim.sendFrame(versions));

    ASSERT_TRUE(waitUntil([&] { return nested.has_value(); }));
    EXPECT_TRUE(nested->success()) << nested->text.toStdString();
}

TEST(GuardedRunTest, AnExceptionThatLeavesTheProgramFailsIt)
{
    QStringList shown;
    const auto show = [&](const QString& text) { shown << text; };

    EXPECT_EQ(RunGuarded([] { return 0; }, show), 0);
    EXPECT_EQ(RunGuarded([]() -> int { throw std::runtime_error("broken"); }, show), 1);
    EXPECT_EQ(RunGuarded([]() -> int { throw 7; }, show), 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("broken"), QString()}));
}

}  // namespace
}  // namespace lyr::test
