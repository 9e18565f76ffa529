// The device simulator seen from a plain socket client, the way the link sees it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "sim/DeviceSimulator.h"

namespace {

using lyr::sim::DeviceSimulator;
using lyr::FirmwareKind;
using lyr::sim::SimConfig;
using Bytes = std::vector<uint8_t>;

constexpr int kReadTimeoutMs = 3000;
// Silence costs this wait in full on every check. It is well above the 30 ms of clearing in
// QuickConfig, so a "ready" that should not come would still be noticed.
constexpr int kQuietMs = 150;

class TestClient {
public:
    explicit TestClient(uint16_t port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only recorded here, since a constructor cannot use ASSERT_*; SetUp
        // asserts it through connected().
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TestClient() { ::close(fd_); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const { return connected_; }

    // A failed ASSERT_EQ returns from this helper only, so the test body goes on with the failure
    // recorded. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
    // SIGPIPE that would end the whole test run.
    void send(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    // Exactly `count` bytes, or what arrived before the time-out or the peer's close.
    Bytes read(size_t count, int timeoutMs = kReadTimeoutMs)
    {
        Bytes bytes;
        // One deadline covers the whole read: bytes that trickle in do not restart the time-out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            uint8_t buffer[4096];
            // Asks for no more than is still missing, so the start of a following frame stays in
            // the socket for the next read.
            const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    Bytes readFrame()
    {
        Bytes frame = read(4);
        if (frame.size() < 4)
            return frame;
        // The little-endian length counts its own four bytes: 8, 0, 0, 0 means four more to read.
        // The cast keeps the top byte from being shifted into the sign bit of an int.
        const uint32_t total = frame[0] | frame[1] << 8 | frame[2] << 16 | uint32_t(frame[3]) << 24;
        const Bytes rest = read(total - 4);
        frame.insert(frame.end(), rest.begin(), rest.end());
        return frame;
    }

    // A byte that does arrive is consumed by the check. A connection closed by the peer also
    // counts as quiet, so tests that need it alive send a command afterwards.
    bool quiet() { return read(1, kQuietMs).empty(); }

    bool closedByPeer()
    {
        pollfd pfd{fd_, POLLIN, 0};
        uint8_t byte = 0;
        // recv gives 0 only at an orderly end of the stream. An unread reply byte would come first
        // and make this false, so replies must be read before asking.
        return ::poll(&pfd, 1, kReadTimeoutMs) == 1 && ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

Bytes ReplyFrame(uint8_t code)
{
    // Eight bytes in all, the length included, with the code in the low byte of a little-endian
    // word.
    return {8, 0, 0, 0, code, 0, 0, 0};
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Le32(uint32_t value)
{
    return lyr::sim::Word(value);
}

Bytes FileOf(size_t size)
{
    Bytes file(size);
    // The counter wraps as a byte: index 248 holds 255, index 249 holds 0 and index 256 holds 7
    // again.
    std::iota(file.begin(), file.end(), uint8_t{7});
    return file;
}

class SimTest : public ::testing::Test {
protected:
    static SimConfig QuickConfig()
    {
        SimConfig config;
        config.clearingMs = 30;
        return config;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sim.start(0));
        // The port is known only once the simulator has started, hence the optional client built
        // here and not with the fixture.
        client.emplace(sim.port());
        ASSERT_TRUE(client->connected());
        // The system can complete a connect before the simulator has taken the connection over.
        // Without this wait a test could make the simulator send or close while it has no client
        // yet.
        ASSERT_TRUE(sim.waitForConnection(1, kReadTimeoutMs));
    }

    // Start command answered by "accepted", then "ready" once clearing is over.
    void startUpdate(const Bytes& command)
    {
        client->send(command);
        ASSERT_EQ(client->readFrame(), ReplyFrame(90));
        ASSERT_EQ(client->readFrame(), ReplyFrame(0));
    }

    // Declared before the client, so it is destroyed after it: the client's socket is closed while
    // the simulator still exists.
    DeviceSimulator sim{QuickConfig()};
    std::optional<TestClient> client;
};

TEST_F(SimTest, IdentifyAnswersWithConfiguredOrOverriddenCode)
{
    struct Case {
        int configured;
        // The outer level says whether there is an override, the inner one which code it gives. An
        // engaged outer with an empty inner means silence, which is why the last case spells out
        // std::optional<int>(std::nullopt): a bare nullopt would mean no override.
        std::optional<std::optional<int>> override;
        std::optional<uint8_t> expected;  // nullopt: no answer at all
    };
    const Case cases[] = {
        {85, std::nullopt, 85},
        {90, std::nullopt, 90},
        {85, std::optional<int>(4), 4},
        {85, std::optional<int>(std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "configured " << c.configured);
        SimConfig config = QuickConfig();
        config.identifyReply = c.configured;
        sim.setConfig(config);
        sim.setIdentifyOverride(c.override);
        client->send({85});
        if (c.expected) {
            EXPECT_EQ(client->readFrame(), ReplyFrame(*c.expected));
        } else {
            EXPECT_TRUE(client->quiet());
        }
    }
}

TEST_F(SimTest, VersionsFrameCarriesLanDeviceAndSignedSoftwareVersion)
{
    SimConfig config = QuickConfig();
    config.lanVersion = 0x0A;
    config.deviceValue = 0x1A2B;
    config.softwareVersion = -2;
    sim.setConfig(config);
    client->send({18});
    // Multi-byte values go low byte first: 0x1A2B becomes 2B 1A, and -2 as a 16-bit two's
    // complement number is 0xFFFE, sent as FE FF.
    EXPECT_EQ(client->readFrame(), (Bytes{12, 0, 0, 0, 18, 0x0A, 0, 0, 0x2B, 0x1A, 0xFE, 0xFF}));
}

// Commands have no length prefix; where one ends must follow from its first byte,
// however the bytes are spread over the writes.
TEST_F(SimTest, CommandsBatchedOrSplitAreParsedAlike)
{
    client->send({85, 18, 23, 13});  // identify, versions, first bytes of a module start
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    EXPECT_EQ(client->readFrame().size(), 12u);
    EXPECT_TRUE(client->quiet());
    client->send({179, 1, 9, 0, 0});
    EXPECT_TRUE(client->quiet());
    client->send({0, 0});  // the size's last bytes: an empty module file
    EXPECT_EQ(client->readFrame(), ReplyFrame(90));
    EXPECT_EQ(client->readFrame(), ReplyFrame(0));

    const auto result = sim.firmwareResult();
    EXPECT_EQ(result.kind, FirmwareKind::Module);
    EXPECT_EQ(result.announcedSize, 0u);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.layoutOk);
    // An empty file has no packets: the next byte is a command again.
    client->send({85});
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    // Every byte sent is on record, however it was split: 4 + 5 + 2 + 1.
    EXPECT_EQ(sim.received().size(), 12u);
}

TEST_F(SimTest, LanDriverTransferIsReassembledWithProgressAndSplitReplies)
{
    SimConfig config = QuickConfig();
    config.progressRepliesDuringClearing = 2;
    config.progressRepliesPerPacket = 1;
    sim.setConfig(config);
    // No chunk is as long as an 8-byte reply, so the client has to put each one together from
    // pieces.
    sim.setChunkSizes({1, 3, 2, 7});
    const Bytes file = FileOf(300);

    client->send(Concat({9}, Le32(300)));
    EXPECT_EQ(client->readFrame(), ReplyFrame(90));
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    EXPECT_EQ(client->readFrame(), ReplyFrame(0));

    client->send(Concat({129}, Bytes(file.begin(), file.begin() + 256)));
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    EXPECT_EQ(client->readFrame(), ReplyFrame(0));
    // The last 44 file bytes are filled up with 212 of 0xFF to a full 256. The image must still
    // equal the file, so the padding has to be cut off at the announced size.
    client->send(Concat(Concat({130}, Bytes(file.begin() + 256, file.end())), Bytes(212, 0xFF)));
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    EXPECT_EQ(client->readFrame(), ReplyFrame(0));

    const auto result = sim.firmwareResult();
    EXPECT_EQ(result.kind, FirmwareKind::LanDriver);
    EXPECT_EQ(result.image, file);
    EXPECT_EQ(result.sequenceBytes, (Bytes{129, 130}));
    EXPECT_TRUE(result.sequenceOk);
    EXPECT_TRUE(result.layoutOk);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.packets, 2);
    client->send({85});
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
}

// 100 bytes: three name packets, then one data packet whose groups 0..24 hold the
// file and 25..63 the padding.
TEST_F(SimTest, ApplicationTransferKeepsNameHeaderAndChecksSequenceBytes)
{
    const Bytes file = FileOf(100);
    const Bytes name{1, 2, 'L', 'Y', 'R', '7', '1', '_', 'V', '1', '2', 'x'};
    for (const bool corruptSequence : {false, true}) {
        SCOPED_TRACE(corruptSequence ? "corrupt sequence" : "good sequence");
        startUpdate(Concat({12}, Le32(100)));
        for (int packet = 0; packet < 3; ++packet) {
            client->send(Concat({uint8_t(129 + packet)}, Bytes(name.begin() + 4 * packet, name.begin() + 4 * packet + 4)));
            EXPECT_EQ(client->readFrame(), ReplyFrame(0));
        }
        Bytes data;
        for (int group = 0; group < 64; ++group) {
            // Each group is a sequence byte and four data bytes, 320 bytes in all. Numbering goes
            // on from the name packets' 129 to 131, so the groups run from 132 to 195.
            data.push_back(uint8_t(132 + group));
            for (int i = 0; i < 4; ++i)
                data.push_back(group < 25 ? file[4 * group + i] : 0xFF);
        }
        // Offset 200 is the sequence byte of group 40, which should be 172. That group holds only
        // padding, so the image stays right and sequenceOk alone tells the two runs apart.
        if (corruptSequence)
            data[5 * 40] = 0x80;
        client->send(data);
        EXPECT_EQ(client->readFrame(), ReplyFrame(0));

        const auto result = sim.firmwareResult();
        EXPECT_EQ(result.image, file);
        EXPECT_EQ(Bytes(result.nameHeader.begin(), result.nameHeader.end()), name);
        EXPECT_EQ(result.packets, 4);
        // Three from the name packets and 64 from the data packet. The second run gives 67 again,
        // so a new start command begins a new result.
        EXPECT_EQ(result.sequenceBytes.size(), 67u);
        EXPECT_EQ(result.sequenceOk, !corruptSequence);
        EXPECT_TRUE(result.complete);
        EXPECT_TRUE(result.layoutOk);
    }
}

TEST_F(SimTest, FaultAtPacketEndsTheUpdateAndCommandsFollow)
{
    lyr::sim::FirmwareFaults faults;
    // Packets count from 0: the first is accepted and the second gets reply 6. The 600 bytes would
    // need three packets, so the update is still unfinished at that point.
    faults.failPacket = 1;
    faults.failPacketReply = 6;
    sim.setFirmwareFaults(faults);
    startUpdate(Concat({9}, Le32(600)));
    client->send(Concat({129}, Bytes(256, 1)));
    EXPECT_EQ(client->readFrame(), ReplyFrame(0));
    client->send(Concat({130}, Bytes(256, 2)));
    EXPECT_EQ(client->readFrame(), ReplyFrame(6));

    const auto result = sim.firmwareResult();
    EXPECT_EQ(result.packets, 2);
    EXPECT_FALSE(result.complete);
    client->send({85});
    EXPECT_EQ(client->readFrame(), ReplyFrame(85));
}

TEST_F(SimTest, StartCommandFaultsAnswerOrStaySilent)
{
    for (const std::optional<int> startReply : {std::optional<int>(4), std::optional<int>()}) {
        lyr::sim::FirmwareFaults faults;
        faults.startReply = startReply;
        sim.setFirmwareFaults(faults);
        client->send(Concat({9}, Le32(10)));
        if (startReply) {
            EXPECT_EQ(client->readFrame(), ReplyFrame(uint8_t(*startReply)));
        }
        EXPECT_TRUE(client->quiet());  // no clearing, no ready
        client->send({85});            // and no packet expected either
        EXPECT_EQ(client->readFrame(), ReplyFrame(85));
    }
}

TEST_F(SimTest, InjectedFramesAndRawBytesArriveUnchangedInRandomChunks)
{
    sim.setRandomChunks(42, 5);
    ASSERT_TRUE(sim.sendFrames({Le32(0), Concat(Le32(85), Le32(90))}));
    // sendFrames puts a length before each payload, 8 for one word and 12 for two, while sendRaw
    // adds nothing. This 7 announces more than the five bytes sent, so the test reads by count and
    // not with readFrame.
    ASSERT_TRUE(sim.sendRaw({7, 0, 0, 0, 1}));
    EXPECT_EQ(client->read(8 + 12 + 5), (Bytes{8, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 85, 0, 0, 0, 90, 0, 0, 0, 7, 0, 0, 0, 1}));
}

TEST_F(SimTest, ClosedOrReplacedClientGivesWayToTheNextOne)
{
    sim.closeConnection();
    EXPECT_TRUE(client->closedByPeer());
    EXPECT_FALSE(sim.sendFrame(Le32(0)));

    client.emplace(sim.port());
    // Connections are counted from the simulator's start, and SetUp's was the first.
    ASSERT_TRUE(sim.waitForConnection(2, kReadTimeoutMs));
    // The second client is still open when this one connects, so its close below can come only
    // from the simulator giving it up for the newcomer.
    TestClient replacement(sim.port());
    ASSERT_TRUE(sim.waitForConnection(3, kReadTimeoutMs));
    EXPECT_TRUE(client->closedByPeer());

    replacement.send({85});
    EXPECT_EQ(replacement.readFrame(), ReplyFrame(85));
    EXPECT_TRUE(sim.waitForReceived(1, kReadTimeoutMs));
    sim.clearReceived();
    EXPECT_TRUE(sim.received().empty());
}

}  // namespace
