// The command channel and the frame dispatcher, on a Session without a device.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "sim/Frame.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"

namespace lyr::test {
namespace {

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
        session.FrameWindowProc(payload.data(), static_cast<int>(payload.size()));
    }

    ScriptedPrompt prompt;
    Session session{prompt};
};

struct DispatchCase {
    const char* name;
    int page;
    std::vector<uint8_t> frame;
    int32_t replyCode;       // after the frame; preset to -1
    bool transferActive;     // after the frame; preset to true
};

TEST_F(DispatchTest, ReplyCodesByPage)
{
    const std::vector<DispatchCase> cases = {
        {"ack then progress: the last word wins", 0, words({0, 85}), 85, true},
        {"factory image", 0, words({90}), 90, true},
        {"upper bits of a status word are ignored", 0, words({0x12345600 | 85}), 85, true},
        {"code 2 has no effect", 0, words({2}), -1, true},
        {"unknown code ends the frame and the transfer", 0, words({4, 0}), 4, false},
        {"same word on the recorder page: whole word, transfer kept", 2, words({4, 0x01020304}), 0x01020304, true},
        {"versions consume their second word", 0, words({18 | 0x0300, 0}), -1, true},
        {"skip2 consumes its second word", 0, words({192, 0}), -1, true},
        {"versions on the recorder page are a status word", 2, words({0x0312}), 0x0312, true},
        {"truncated versions item drops the rest", 0, words({18}), -1, true},
        {"stray bytes after a word are ignored", 0, {85, 0, 0, 0, 0, 0}, 85, true},
        {"one-byte frame", 0, {0x55}, -1, true},
        {"one-byte frame on the recorder page", 2, {0x55}, -1, true},
        {"list entry stub", 2, [] { auto f = words({269}); f.resize(32); return f; }(), 0, true},
        {"list entry without its 32 bytes is dropped", 2, words({269, 0}), -1, true},
        {"header stub consumes 8 bytes", 2, words({525, 0x7FFFFFFF}), 85, true},
        {"data block without its 4100 bytes is dropped", 2, words({781, 0, 0}), -1, true},
        {"negative recorder word", 2, words({0xFFFFFFFF}), -1, true},
    };
    for (const auto& c : cases) {
        session.setPage(c.page);
        session.ReplyCode = -1;
        session.TransferActive = true;
        dispatch(c.frame);
        EXPECT_EQ(session.ReplyCode, c.replyCode) << c.name;
        EXPECT_EQ(session.TransferActive, c.transferActive) << c.name;
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(DispatchTest, VersionsReachTheirHandlerOnlyOnCommonPages)
{
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    session.handlers.versions = [&](uint32_t a, uint32_t b) { seen.emplace_back(a, b); };
    dispatch(words({0x0312, 0x000A0001, 0}));
    session.setPage(2);
    dispatch(words({0x0312, 0x000A0001}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(0x0312u, 0x000A0001u));
}

TEST_F(DispatchTest, GripMovesOnlyOnTheRecorderPage)
{
    QSignalSpy moves(&session, &Session::gripMoved);
    dispatch(words({0x00050002}));
    session.setPage(2);
    dispatch(words({0x00050002, 0xFFFF0002}));
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves[0][0].toInt(), 5);
    EXPECT_EQ(moves[1][0].toInt(), 65535);
}

TEST_F(DispatchTest, MemoryBlockMustFillTheRestOfTheFrame)
{
    int blocks = 0;
    session.handlers.memoryBlock = [&](const uint8_t*) { ++blocks; };
    session.ReplyCode = -1;
    auto block = words({16, 7});
    block.resize(256);
    dispatch(block);
    EXPECT_EQ(blocks, 1);
    block.resize(260);
    dispatch(block);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Error on reading!")});
    EXPECT_EQ(session.ReplyCode, -1);
}

TEST_F(DispatchTest, ScanTakesEveryFrameExceptOnTheRecorderPage)
{
    std::vector<int> lengths;
    session.handlers.scanColumn = [&](const uint8_t*, int length) { lengths.push_back(length); };
    session.ScanActive = true;
    session.restartWatchdog(timing::WatchdogMs);
    dispatch(words({0, 85, 90}));
    EXPECT_FALSE(session.Timer.isActive());
    session.setPage(2);
    session.ReplyCode = -1;
    dispatch(words({0}));
    EXPECT_EQ(lengths, std::vector<int>{12});
    EXPECT_EQ(session.ReplyCode, 0);
}

// --- command channel ---------------------------------------------------------

TEST_F(DispatchTest, SendWithTheLinkDownWritesNothingAndLeavesTheWatchdog)
{
    ASSERT_FALSE(session.wlanTicked());
    session.ReplyCode = -1;
    session.TransferActive = true;
    EXPECT_EQ(session.SendCommand({85}), 0);
    EXPECT_FALSE(session.Timer.isActive());
    EXPECT_EQ(session.ReplyCode, -1);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// The link dropped under a running operation: its wait must end even where no
// watchdog runs.
TEST_F(DispatchTest, SendWithTheLinkDownEndsARunningOperation)
{
    OperationScope operation(session);
    session.ReplyCode = -1;
    session.TransferActive = true;
    EXPECT_EQ(session.SendCommand({85}), 0);
    EXPECT_EQ(session.ReplyCode, NACK_RX_Time);
    EXPECT_FALSE(session.TransferActive);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(DispatchTest, WatchdogEndsTheWaitWithTheTimeoutText)
{
    session.ReplyCode = -1;
    session.TransferActive = true;
    session.Timer2.start(100000);
    session.restartWatchdog(timing::WatchdogMs);
    session.waitWhile([&] { return session.ReplyCode == -1; });
    EXPECT_EQ(session.ReplyCode, NACK_RX_Time);
    EXPECT_FALSE(session.TransferActive);
    EXPECT_FALSE(session.Timer2.isActive());
    EXPECT_EQ(session.ResultText, QStringLiteral("Timeout: Device doesn't respond!"));
}

TEST_F(DispatchTest, OperationsDoNotNest)
{
    OperationScope first(session);
    ASSERT_TRUE(first);
    OperationScope second(session);
    EXPECT_FALSE(second);
    OperationScope findConnection(session, true);
    EXPECT_TRUE(findConnection);
}

TEST_F(DispatchTest, ClosingEndsAWaitAndSilencesMessages)
{
    session.ReplyCode = -1;
    session.TransferActive = true;
    QTimer::singleShot(10, &session, [&] { session.abortForClose(); });
    session.waitWhile([&] { return session.TransferActive; });
    EXPECT_EQ(session.ReplyCode, NACK_RX_Time);
    session.inform(QStringLiteral("not shown"));
    EXPECT_TRUE(prompt.messages.isEmpty());
}

}  // namespace
}  // namespace lyr::test
