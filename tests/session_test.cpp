// The command channel and the frame dispatcher, on a Session without a device.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <poll.h>

#include "link/FrameItems.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "sim/Frame.h"
#include "tests/support/EventWait.h"
#include "tests/support/Finish.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SimFixture.h"

namespace lyr::test {
namespace {

// Builds a frame's payload from 32-bit words in the order given; tests that need an item of a
// fixed length resize the result, which pads it with zeros.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values) {
        const auto word = sim::Word(value);
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return bytes;
}

class DispatchTest : public ::testing::Test {
protected:
    void dispatch(const std::vector<uint8_t>& payload)
    {
        session.dispatchFrame(payload.data(), static_cast<int>(payload.size()));
    }

    // Declared ahead of the session, which is constructed with a reference to it, so the prompt is
    // built first and destroyed last.
    ScriptedPrompt prompt;
    Session session{prompt};
};

struct DispatchCase {
    const char* name;
    Page page;
    std::vector<uint8_t> frame;
    int32_t replyCode;       // after the frame; preset to -1
    bool transferActive;     // after the frame; preset to true
};

// The routing table, read by the page of the running operation.
TEST_F(DispatchTest, ReplyCodesByPage)
{
    // Item lengths include the leading word: versions and skip2 take 8 bytes, a list entry 32, a
    // header 8 and a data block 4100. The words after them are chosen to show up as reply codes if
    // they were wrongly read as status words. An item cut short drops the rest of the frame, so
    // the preset -1 stays. Outside the recorder page the low byte of a status word decides; on it
    // the whole word becomes the code.
    const std::vector<DispatchCase> cases = {
        {"ack then progress: the last word wins", Page::Update, words({0, 85}), 85, true},
        {"factory image", Page::Update, words({90}), 90, true},
        {"upper bits of a status word are ignored", Page::Update, words({0x12345600 | 85}), 85, true},
        {"code 2 has no effect", Page::Update, words({2}), -1, true},
        {"unknown code ends the frame and the transfer", Page::Update, words({4, 0}), 4, false},
        {"same word on the recorder page: whole word, transfer kept", Page::Recorder, words({4, 0x01020304}), 0x01020304, true},
        {"versions consume their second word", Page::Update, words({18 | 0x0300, 0}), -1, true},
        {"skip2 consumes its second word", Page::Update, words({192, 0}), -1, true},
        {"versions on the recorder page are a status word", Page::Recorder, words({0x0312}), 0x0312, true},
        {"truncated versions item drops the rest", Page::Update, words({18}), -1, true},
        {"stray bytes after a word are ignored", Page::Update, {85, 0, 0, 0, 0, 0}, 85, true},
        {"one-byte frame", Page::Update, {0x55}, -1, true},
        {"one-byte frame on the recorder page", Page::Recorder, {0x55}, -1, true},
        {"list entry nobody takes: the table's code", Page::Recorder, [] { auto f = words({269}); f.resize(32); return f; }(), 0, true},
        {"list entry without its 32 bytes is dropped", Page::Recorder, words({269, 0}), -1, true},
        {"header nobody takes: 85, 8 bytes consumed", Page::Recorder, words({525, 0x7FFFFFFF}), 85, true},
        {"data block without its 4100 bytes is dropped", Page::Recorder, words({781, 0, 0}), -1, true},
        {"negative recorder word", Page::Recorder, words({0xFFFFFFFF}), -1, true},
    };
    for (const auto& c : cases) {
        // Lives for one round only: the session accepts a single operation at a time, so this one
        // must end before the next case can start.
        Operation op(session, c.page);
        ASSERT_TRUE(op);
        op.setReplyCode(-1);
        op.startTransfer();
        dispatch(c.frame);
        EXPECT_EQ(op.replyCode(), c.replyCode) << c.name;
        EXPECT_EQ(op.transferActive(), c.transferActive) << c.name;
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// The running operation's page decides, whatever page the window shows; with none
// running, the window's page does.
TEST_F(DispatchTest, RoutingFollowsTheRunningOperation)
{
    session.setPage(Page::Display);
    Operation op(session, Page::Recorder);
    op.setReplyCode(-1);
    // The low byte 0x12 is 18, the versions code. Under the window's page this would be a versions
    // item lacking its second word, and the code would stay -1.
    dispatch(words({0x0312}));
    EXPECT_EQ(op.replyCode(), 0x0312) << "read as a recorder word, not as versions";
}

TEST_F(DispatchTest, VersionsReachTheirSubscriberOnlyOnCommonPages)
{
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    const auto subscription = session.subscribe(FrameItem::Versions, [&](std::span<const uint8_t> item) {
        EXPECT_EQ(item.size(), 8u);
        seen.emplace_back(ReadLe32(item, 0), ReadLe32(item, 4));
        return ItemReply::table();
    });
    // The item takes the first two words, and the trailing 0 is read as a word of its own. No
    // operation is running, so the window's page decides, and after the switch below the same
    // words are no longer an item.
    dispatch(words({0x0312, 0x000A0001, 0}));
    session.setPage(Page::Recorder);
    dispatch(words({0x0312, 0x000A0001}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(0x0312u, 0x000A0001u));
}

TEST_F(DispatchTest, ASubscriptionEndsWithItsToken)
{
    int entries = 0;
    Operation op(session, Page::Recorder);
    auto entry = words({269});
    entry.resize(32);
    {
        // The token is what keeps the handler registered. The inner scope destroys it, so the
        // second dispatch finds no handler and falls back on the table.
        const auto subscription = op.subscribe(FrameItem::ListEntry, [&](std::span<const uint8_t> item) {
            EXPECT_EQ(item.size(), 32u);
            ++entries;
            // The three kinds of answer differ in what happens to the reply code: untouched keeps
            // it, table applies the code the routing table has for the item, and code sets one of
            // the handler's own.
            return ItemReply::untouched();
        });
        op.setReplyCode(-1);
        dispatch(entry);
        EXPECT_EQ(op.replyCode(), -1) << "a dropped item leaves ReplyCode alone";
    }
    dispatch(entry);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(op.replyCode(), 0) << "with nobody subscribed the table's code applies";
}

TEST_F(DispatchTest, HandlersMayReplaceTheTablesCode)
{
    Operation op(session, Page::Recorder);
    std::vector<size_t> sizes;
    const auto subscription = op.subscribe(FrameItem::DataBlock, [&](std::span<const uint8_t> item) {
        sizes.push_back(item.size());
        return ItemReply::code(NACK_RX_Queue);
    });
    auto frame = words({781});
    // The item is the leading word and 4096 bytes behind it.
    frame.resize(4100);
    const auto status = words({0x1234});
    frame.insert(frame.end(), status.begin(), status.end());
    op.setReplyCode(-1);
    // Sent without the status word first, because a word behind the block would overwrite the
    // handler's code before it could be checked.
    dispatch(std::vector<uint8_t>(frame.begin(), frame.begin() + 4100));
    EXPECT_EQ(op.replyCode(), NACK_RX_Queue);
    dispatch(frame);  // the next item starts right after the block
    EXPECT_EQ(op.replyCode(), 0x1234);
    EXPECT_EQ(sizes, (std::vector<size_t>{4100, 4100}));
}

TEST_F(DispatchTest, GripMovesOnlyOnTheRecorderPage)
{
    QSignalSpy moves(&session, &Session::gripMoved);
    dispatch(words({0x00050002}));
    session.setPage(Page::Recorder);
    // The low half 2 marks the word as a grip move and the high half is the position: 0x0005 gives
    // 5, and 0xFFFF gives 65535 rather than -1, as it is read unsigned. Both signals come from
    // this frame; the one before the page change sends none.
    dispatch(words({0x00050002, 0xFFFF0002}));
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves[0][0].toInt(), 5);
    EXPECT_EQ(moves[1][0].toInt(), 65535);
}

TEST_F(DispatchTest, MemoryBlockTakesTheRestOfTheFrame)
{
    Operation op(session, Page::Memory);
    std::vector<size_t> blocks;
    auto block = words({16, 7});
    // At 256 bytes the block has the size for which the table holds a code, 0.
    block.resize(256);
    op.setReplyCode(-1);
    dispatch(block);
    EXPECT_EQ(op.replyCode(), 0) << "a whole block nobody takes: the table's code";
    const auto subscription = op.subscribe(FrameItem::MemoryBlock, [&](std::span<const uint8_t> item) {
        blocks.push_back(item.size());
        return ItemReply::table();
    });
    op.setReplyCode(-1);
    // Four bytes too many still reach the handler as one item instead of being split off as
    // another word, but the table's code is not applied.
    block.resize(260);
    dispatch(block);
    EXPECT_EQ(blocks, std::vector<size_t>{260});
    EXPECT_EQ(op.replyCode(), -1) << "a block of the wrong size stands for no code";
}

TEST_F(DispatchTest, ScanTakesEveryFrameExceptOnTheRecorderPage)
{
    std::vector<size_t> lengths;
    {
        Operation scan(session, Page::Display);
        const auto subscription = scan.subscribe(FrameItem::ScanColumn, [&](std::span<const uint8_t> frame) {
            lengths.push_back(frame.size());
            return ItemReply::table();
        });
        // From here a frame is handed over in one piece and not searched for words; read as words,
        // 0, 85 and 90 would have left 90 as the reply code.
        scan.setFraming(Framing::WholeFrames);
        // Started so that its end can be seen: the arrival of a column stops the watchdog even
        // though the reply code does not change.
        scan.restartWatchdog(timing::WatchdogMs);
        scan.setReplyCode(-1);
        dispatch(words({0, 85, 90}));
        EXPECT_FALSE(scan.watchdogActive());
        EXPECT_EQ(scan.replyCode(), -1);
    }
    // Can start only because the scan above ended with its scope. Its page overrides whole-frame
    // mode, so the word 0 becomes the reply code and the list of lengths does not grow.
    Operation recorder(session, Page::Recorder);
    recorder.setFraming(Framing::WholeFrames);
    recorder.setReplyCode(-1);
    dispatch(words({0}));
    EXPECT_EQ(lengths, std::vector<size_t>{12});
    EXPECT_EQ(recorder.replyCode(), 0);
}

// --- command channel and waits -------------------------------------------------

TEST_F(DispatchTest, SendWithTheLinkDownWritesNothingAndEndsTheWait)
{
    // The case rests on the link being down, so it is checked before anything is sent.
    ASSERT_FALSE(session.wlanTicked());
    Operation op(session, Page::Update);
    op.setReplyCode(-1);
    op.startTransfer();
    // The return value is 0 here as well, so a caller learns of the failure from the reply code
    // and the ended transfer. Both are set at once, and a wait begun afterwards does not hang.
    EXPECT_EQ(op.SendCommand({85}), 0);
    EXPECT_FALSE(op.watchdogActive());
    EXPECT_EQ(op.replyCode(), NACK_RX_Time) << "no connection will ever answer";
    EXPECT_FALSE(op.transferActive());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(DispatchTest, WatchdogEndsTheWaitWithTheTimeoutText)
{
    Operation op(session, Page::Update);
    QSignalSpy expired(&op, &Operation::watchdogExpired);
    op.setReplyCode(-1);
    op.startTransfer();
    op.restartWatchdog(timing::WatchdogMs);
    // The operation comes in as a parameter because parameters are copied into the coroutine's
    // frame, while captures stay in the lambda object, which would have to outlive the coroutine.
    Finish([](Operation* op) -> QCoro::Task<bool> {
        // Nothing answers, so only the watchdog can change the code and let this condition turn
        // false.
        co_await op->waitWhile([op] { return op->replyCode() == -1; });
        co_return true;
    }(&op));
    EXPECT_EQ(op.replyCode(), NACK_RX_Time);
    EXPECT_FALSE(op.transferActive());
    EXPECT_EQ(expired.count(), 1);
    EXPECT_EQ(op.resultText(), QStringLiteral("Timeout: Device doesn't respond!"));
}

TEST_F(DispatchTest, OperationsDoNotNest)
{
    QSignalSpy refused(&session, &Session::operationRefused);
    // Held in an optional so that it can be ended before the test does.
    std::optional<Operation> first(std::in_place, session, Page::Update);
    ASSERT_TRUE(*first);
    // Is refused rather than queued: it converts to false and the session signals it once. It
    // stays refused after the first one ends, and though it is still in scope it does not stand in
    // the way of the third.
    Operation second(session, Page::Recorder);
    EXPECT_FALSE(second);
    EXPECT_EQ(refused.count(), 1);
    first.reset();
    Operation third(session, Page::Recorder);
    EXPECT_TRUE(third);
}

TEST_F(DispatchTest, ClosingEndsAWaitAndSilencesMessages)
{
    Operation op(session, Page::Update);
    op.setReplyCode(-1);
    op.startTransfer();
    // Fires while Finish is running the wait. No watchdog was started, so closing the session is
    // the only thing that can end it.
    QTimer::singleShot(10, &session, [&] { session.endForClose(); });
    Finish([](Operation* op) -> QCoro::Task<bool> {
        co_await op->waitWhile([op] { return op->transferActive(); });
        co_return true;
    }(&op));
    EXPECT_EQ(op.replyCode(), NACK_RX_Time);
    // After closing, messages are dropped before they reach the prompt.
    session.inform(QStringLiteral("not shown"));
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// Frames left over from an operation that ended early keep its routing and reach
// nobody, until a command has actually been written.
TEST_F(DispatchTest, TheTailOfAnEndedScanWaitsForTheNextCommand)
{
    int versionItems = 0;
    const auto subscription = session.subscribe(FrameItem::Versions, [&](std::span<const uint8_t>) {
        ++versionItems;
        return ItemReply::table();
    });
    const auto versions = words({FRAME_VERSIONS | 0x0700, 0x00420001});
    // Stands in for a scan that ended early: later frames are still taken as its columns, so the
    // versions item inside goes unrecognised and its subscriber is not called.
    session.keepRoutingUntilNextWrite(Page::Display, Framing::WholeFrames);
    dispatch(versions);
    EXPECT_EQ(versionItems, 0) << "read as a column of the ended scan";
    // Even a word that would end a running transfer leaves the kept routing in force, as the
    // dispatch after it shows.
    dispatch(words({4}));
    dispatch(versions);
    EXPECT_EQ(versionItems, 0);
    // A second call replaces the routing kept so far. Frames are now split into words, but on the
    // recorder page a versions word is an ordinary status word.
    session.keepRoutingUntilNextWrite(Page::Recorder, Framing::Words);
    dispatch(versions);
    EXPECT_EQ(versionItems, 0) << "read by the recorder page's rules";
}

class SessionSimTest : public SimFixture {};

// Ends on a reply or on the end of the transfer, whichever comes first, so that a transfer ended
// without a code does not leave it waiting. The operation is held by pointer and must outlive the
// task.
QCoro::Task<bool> WaitForReply(Operation* op)
{
    co_await op->waitWhile([op] { return op->replyCode() == NO_REPLY && op->transferActive(); });
    co_return true;
}

TEST_F(SessionSimTest, OnlyARealWriteEndsTheTail)
{
    connectSession();
    int versionItems = 0;
    const auto subscription = session->subscribe(FrameItem::Versions, [&](std::span<const uint8_t>) {
        ++versionItems;
        return ItemReply::table();
    });
    const auto versions = words({FRAME_VERSIONS | 0x0700, 0x00420001});
    session->keepRoutingUntilNextWrite(Page::Display, Framing::WholeFrames);
    {
        Operation op(*session, Page::Update);
        // An empty command puts no bytes on the link, so it does not count as the write that ends
        // the kept routing.
        op.SendCommand(std::vector<uint8_t>{});
    }
    session->dispatchFrame(versions.data(), static_cast<int>(versions.size()));
    EXPECT_EQ(versionItems, 0) << "nothing was written";
    {
        Operation op(*session, Page::Update);
        const uint8_t ignoredByTheDevice = 0x7E;
        // One byte is enough, and since the device does not respond to it, no answer gets mixed up
        // with the frame dispatched below. The operation ends with its scope, so the window's page
        // routes that frame.
        ASSERT_EQ(op.SendCommand(&ignoredByTheDevice, 1), 0);
    }
    session->dispatchFrame(versions.data(), static_cast<int>(versions.size()));
    EXPECT_EQ(versionItems, 1);
}

// What arrives while the operation runs on (asking the user, writing a file) is held
// for it and takes effect once it waits again, not at once behind its back.
TEST_F(SessionSimTest, AStatusWordWhileTheOperationRunsOnWaitsForItsWait)
{
    connectSession();
    Operation op(*session, Page::Update);
    const uint8_t ignoredByTheDevice = 0x7E;
    ASSERT_EQ(op.SendCommand(&ignoredByTheDevice, 1), 0);
    op.setReplyCode(NO_REPLY);
    op.startTransfer();
    // Taken before the frame is sent, so that its arrival is sure to raise the count.
    const uint64_t before = session->eventsReceived();

    ASSERT_TRUE(sim.sendFrame(words({ACK_APPLICATION})));
    // Lets the frame be received without starting the operation's own wait, which is the state the
    // checks below need.
    ASSERT_TRUE(waitUntil([&] { return session->eventsReceived() > before; }));

    EXPECT_EQ(op.replyCode(), NO_REPLY) << "it took effect while the operation was not waiting";
    EXPECT_EQ(session->eventsQueued(), 1u);
    // Starting the wait releases the queued event: the word sets the reply code, and that in turn
    // ends the wait.
    EXPECT_TRUE(Finish(WaitForReply(&op)));
    EXPECT_EQ(op.replyCode(), ACK_APPLICATION);
}

// A cancel takes in, in order, what had arrived before it: a frame that is in the
// socket but not yet read when the user cancels still reaches the operation.
TEST_F(SessionSimTest, ACancelTakesInWhatHadArrived)
{
    connectSession();
    Operation op(*session, Page::Update);
    op.setFraming(Framing::WholeFrames);
    int frames = 0;
    const auto columns = op.subscribe(FrameItem::ScanColumn, [&](std::span<const uint8_t>) {
        ++frames;
        // Leaves the reply code at NO_REPLY, so the frame alone does not end the wait and the
        // cancel has to.
        return ItemReply::untouched();
    });
    const uint8_t ignoredByTheDevice = 0x7E;
    ASSERT_EQ(op.SendCommand(&ignoredByTheDevice, 1), 0);
    op.setReplyCode(NO_REPLY);
    op.startTransfer();
    // A QCoro task runs at once up to its first suspension, so the operation is already waiting
    // when this returns. The task is kept and finished after the cancel.
    auto waiting = WaitForReply(&op);
    ASSERT_TRUE(op.waiting());

    ASSERT_TRUE(sim.sendFrame(words({1, 2, 3})));
    // Polls the socket directly instead of running the event loop, which would let the session
    // read the frame and leave nothing for the cancel to take in.
    pollfd socket{session->link().socket(), POLLIN, 0};
    ASSERT_EQ(::poll(&socket, 1, 5000), 1) << "the frame is in the socket, not yet read";
    EXPECT_EQ(frames, 0);
    op.requestCancel();

    // No event loop has run since the poll, so the frame was read and handed over inside
    // requestCancel itself.
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(Finish(std::move(waiting)));
    EXPECT_TRUE(op.cancelRequested());
}

}  // namespace
}  // namespace lyr::test
