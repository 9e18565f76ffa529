#include "sim/DeviceSimulator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>

#include "link/Protocol.h"
#include "sim/LinkEmulator.h"
#include "sim/Socket.h"
#include "sim/WriteSplitter.h"

namespace lyr::sim {

namespace {
constexpr size_t kReadBufferBytes = 65536;
constexpr auto kDefaultChunkDelay = std::chrono::microseconds(1000);
constexpr size_t kFloodWriteBytes = 16384;
// A flood waits while the emulated link holds this much, as a device's sending is held
// back by a slow link.
constexpr uint64_t kFloodBacklogBytes = 262144;

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> Earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

// poll() until `wakeAt` at the latest (no limit without one), to the nanosecond: the
// emulated link's release times are finer than poll()'s milliseconds.
int PollUntil(pollfd* fds, nfds_t count, std::optional<Clock::time_point> wakeAt)
{
    if (!wakeAt)
        return ::ppoll(fds, count, nullptr, nullptr);
    const auto wait = std::max<int64_t>(0, std::chrono::nanoseconds(*wakeAt - Clock::now()).count());
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    return ::ppoll(fds, count, &timeout, nullptr);
}
}  // namespace

// Locking: writeMutex before mutex. The client descriptor is closed or replaced only
// by the server thread holding both, so a writer holding writeMutex can use it safely;
// other threads only shut it down, which wakes a blocked poll() or send().
//
// With an emulated link (SimConfig::link) nothing is written to the client directly:
// the device's bytes go into the connection's LinkEmulator, and the server thread
// alone takes them out when their time has come and writes them without blocking;
// what the client sends reaches the model when the link releases it.
struct DeviceSimulator::Impl {
    explicit Impl(SimConfig config) : model(config) {}

    void run();
    std::optional<Clock::time_point> nextWakeLocked() const;
    void readClient(int fd);
    void deliver(std::span<const uint8_t> bytes);
    void closeAfterReplies();
    void acceptClient();
    void dropClient();
    void runDueAndFlush();
    void flush();
    bool write(std::span<const uint8_t> bytes, std::optional<uint64_t> forGeneration = std::nullopt);
    void shutdownClientLocked();
    void note(const std::string& line);
    void flood();
    void stopFlood(bool closeClient);
    // The emulated link.
    void startLinkLocked();
    void endLinkLocked();
    bool queueOnLink(std::unique_lock<std::mutex>& lock, std::span<const uint8_t> bytes,
                     std::optional<uint64_t> forGeneration);
    void queueWritesOnLinkLocked(const std::vector<std::vector<uint8_t>>& writes, size_t made);
    void countWritesSentLocked();
    void pumpLink();
    void sendToClient();
    bool fromOutsideLocked() const { return std::this_thread::get_id() != serverThread; }

    mutable std::mutex mutex;
    std::condition_variable changed;
    DeviceModel model;
    std::vector<uint8_t> received;
    int connections = 0;
    bool clientOpen = false;  // false as soon as the client is shut down
    uint64_t generation = 0;  // tells replies of a replaced connection from current ones
    Fd client;
    uint16_t port = 0;
    bool stopping = false;
    std::function<void(const std::string&)> logger;

    bool coalesceWrites = false;   // guarded by mutex
    bool acceptAndClose = false;   // guarded by mutex
    bool reading = true;           // guarded by mutex
    uint64_t readingChanges = 0;   // guarded by mutex: setReading() calls so far...
    uint64_t readingApplied = 0;   // ...and those the server loop has taken in
    std::atomic<bool> flooding{false};
    std::atomic<size_t> floodFrameWords{kMaxPayload / 4};
    std::atomic<uint64_t> writesDone{0};
    std::thread floodThread;       // owner only
    std::thread::id serverThread;  // guarded by mutex

    // The current connection's emulated link; null on plain loopback. Guarded by mutex.
    std::unique_ptr<LinkEmulator> link;
    bool closeWhenDrained = false;  // guarded by mutex: close once the link has delivered all
    uint64_t linkBytesQueued = 0;   // guarded by mutex: bytes put on the link, and...
    uint64_t linkBytesSent = 0;     // ...those the socket took
    // Guarded by mutex: where in the link's stream each queued model write ends, and how
    // many of the model's writes it stands for (coalesced writes are one).
    std::deque<std::pair<uint64_t, uint64_t>> writeEnds;
    std::vector<uint8_t> unsent;    // server thread only: released, not yet taken by the socket

    std::mutex writeMutex;
    WriteSplitter splitter;                               // guarded by writeMutex
    std::chrono::microseconds chunkDelay = kDefaultChunkDelay;  // guarded by writeMutex

    // Touched by the owner only while the server thread does not run.
    Fd listener;
    WakePipe wake;
    std::thread thread;
};

void DeviceSimulator::Impl::run()
{
    {
        std::lock_guard lock(mutex);
        serverThread = std::this_thread::get_id();
    }
    while (true) {
        int clientFd = -1;
        short events = 0;
        std::optional<Clock::time_point> wakeAt;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // Released bytes the socket did not take wait for room there.
            events = static_cast<short>((reading ? POLLIN : 0) | (unsent.empty() ? 0 : POLLOUT));
            clientFd = events != 0 ? client.get() : -1;
            wakeAt = nextWakeLocked();
            readingApplied = readingChanges;
        }
        changed.notify_all();
        pollfd fds[3] = {{wake.readEnd(), POLLIN, 0}, {listener.get(), POLLIN, 0}, {clientFd, events, 0}};
        if (PollUntil(fds, clientFd >= 0 ? 3 : 2, wakeAt) < 0 && errno != EINTR)
            return;
        wake.drain();
        // The client is served before a new one is accepted: accepting closes the old
        // descriptor, whose number the kernel may hand out again at once.
        if (clientFd >= 0 && (events & POLLIN) && (fds[2].revents & ~POLLOUT) != 0)
            readClient(clientFd);
        if (fds[1].revents & POLLIN)
            acceptClient();
        runDueAndFlush();
        pumpLink();
    }
}

std::optional<Clock::time_point> DeviceSimulator::Impl::nextWakeLocked() const
{
    std::optional<Clock::time_point> wakeAt = model.nextDue();
    if (link && clientOpen) {
        wakeAt = Earliest(wakeAt, link->nextToDevice());
        if (unsent.empty())
            wakeAt = Earliest(wakeAt, link->nextToClient(Clock::now()));
    }
    return wakeAt;
}

void DeviceSimulator::Impl::readClient(int fd)
{
    uint8_t buffer[kReadBufferBytes];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (count <= 0) {
        dropClient();
        return;
    }
    const std::span<const uint8_t> bytes(buffer, static_cast<size_t>(count));
    {
        std::lock_guard lock(mutex);
        if (link) {
            link->fromClient(bytes, Clock::now());
            return;
        }
    }
    deliver(bytes);
}

// Bytes from the client reach the device.
void DeviceSimulator::Impl::deliver(std::span<const uint8_t> bytes)
{
    bool closeNow = false;
    {
        std::lock_guard lock(mutex);
        received.insert(received.end(), bytes.begin(), bytes.end());
        const auto now = DeviceModel::Clock::now();
        model.receive(bytes, now);
        // Replies due right away go out with the answer, in the same write.
        if (coalesceWrites)
            model.runDue(now);
        closeNow = model.takeCloseRequest();
    }
    changed.notify_all();
    flush();
    if (closeNow)
        closeAfterReplies();
}

// On an emulated link the replies are still on their way: the close follows them.
void DeviceSimulator::Impl::closeAfterReplies()
{
    std::lock_guard writeLock(writeMutex);
    std::lock_guard lock(mutex);
    if (link)
        closeWhenDrained = true;
    else
        shutdownClientLocked();
}

void DeviceSimulator::Impl::acceptClient()
{
    Fd fresh = AcceptClient(listener.get());
    if (!fresh.valid())
        return;
    bool closeAtOnce = false;
    {
        std::lock_guard writeLock(writeMutex);
        std::lock_guard lock(mutex);
        client = std::move(fresh);  // closes a client that is being replaced
        clientOpen = true;
        ++generation;
        ++connections;
        startLinkLocked();
        model.clientAccepted();
        closeAtOnce = acceptAndClose;
        if (closeAtOnce)
            shutdownClientLocked();
    }
    changed.notify_all();
    note(closeAtOnce ? "client connected and closed at once" : "client connected");
}

void DeviceSimulator::Impl::dropClient()
{
    {
        std::lock_guard writeLock(writeMutex);
        std::lock_guard lock(mutex);
        client.reset();
        clientOpen = false;
        endLinkLocked();
        model.resetConnection();
    }
    changed.notify_all();
    note("client disconnected");
}

void DeviceSimulator::Impl::runDueAndFlush()
{
    {
        std::lock_guard lock(mutex);
        model.runDue(DeviceModel::Clock::now());
    }
    flush();
}

void DeviceSimulator::Impl::flush()
{
    std::vector<std::vector<uint8_t>> writes;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> log;
    uint64_t forGeneration = 0;
    size_t made = 0;
    bool onLink = false;
    {
        std::lock_guard lock(mutex);
        writes = model.takeWrites();
        made = writes.size();
        lines = model.takeLog();
        log = logger;
        forGeneration = generation;
        if (coalesceWrites && writes.size() > 1) {
            std::vector<uint8_t> joined;
            for (const auto& bytes : writes)
                joined.insert(joined.end(), bytes.begin(), bytes.end());
            writes.assign(1, std::move(joined));
        }
        onLink = link != nullptr;
        if (onLink)
            queueWritesOnLinkLocked(writes, made);
    }
    if (log)
        for (const auto& line : lines)
            log(line);
    if (onLink)
        return;
    for (const auto& bytes : writes)
        write(bytes, forGeneration);
    writesDone.fetch_add(made);
}

bool DeviceSimulator::Impl::write(std::span<const uint8_t> bytes, std::optional<uint64_t> forGeneration)
{
    {
        std::unique_lock lock(mutex);
        if (link)
            return queueOnLink(lock, bytes, forGeneration);
    }
    std::lock_guard writeLock(writeMutex);
    int fd = -1;
    {
        std::lock_guard lock(mutex);
        if (!clientOpen || (forGeneration && *forGeneration != generation))
            return false;
        if (link)  // a new connection with an emulated link came meanwhile
            return false;
        fd = client.get();
    }
    size_t offset = 0;
    for (const size_t chunk : splitter.plan(bytes.size())) {
        // The pause makes every chunk its own segment on the wire (Nagle is off).
        if (offset > 0)
            std::this_thread::sleep_for(chunkDelay);
        if (!SendAll(fd, bytes.subspan(offset, chunk)))
            return false;
        offset += chunk;
    }
    return true;
}

void DeviceSimulator::Impl::shutdownClientLocked()
{
    if (clientOpen)
        ::shutdown(client.get(), SHUT_RDWR);
    clientOpen = false;
}

void DeviceSimulator::Impl::flood()
{
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < floodFrameWords.load(); ++i) {
        const auto word = Word(NACK_TX_Queue);
        payload.insert(payload.end(), word.begin(), word.end());
    }
    const std::vector<uint8_t> frame = EncodeFrame(payload);
    // Small frames are written many at a time, so that they come as densely as large ones.
    std::vector<uint8_t> batch = frame;
    while (batch.size() + frame.size() <= kFloodWriteBytes)
        batch.insert(batch.end(), frame.begin(), frame.end());
    while (flooding.load()) {
        // Whole frames under the write lock, so replies fall between them.
        if (!write(batch))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DeviceSimulator::Impl::stopFlood(bool closeClient)
{
    flooding.store(false);
    {
        // Wakes a send blocked on a client that has stopped reading, and a flood that
        // waits for room on the emulated link.
        std::lock_guard lock(mutex);
        if (closeClient)
            shutdownClientLocked();
    }
    changed.notify_all();
    if (floodThread.joinable())
        floodThread.join();
}

void DeviceSimulator::Impl::startLinkLocked()
{
    endLinkLocked();
    const LinkSettings& settings = model.config().link;
    if (settings.emulated())
        link = std::make_unique<LinkEmulator>(settings, Clock::now(), static_cast<uint64_t>(connections));
}

// The connection went: what was on its way to it counts as written, as a write to a
// client that went away does on loopback.
void DeviceSimulator::Impl::endLinkLocked()
{
    for (const auto& [end, writes] : writeEnds)
        writesDone.fetch_add(writes);
    writeEnds.clear();
    link.reset();
    unsent.clear();
    closeWhenDrained = false;
    linkBytesQueued = 0;
    linkBytesSent = 0;
}

bool DeviceSimulator::Impl::queueOnLink(std::unique_lock<std::mutex>& lock, std::span<const uint8_t> bytes,
                                        std::optional<uint64_t> forGeneration)
{
    const bool fromOutside = fromOutsideLocked();
    if (fromOutside && flooding.load()) {
        changed.wait(lock, [&] {
            return !link || !clientOpen || stopping || !flooding.load() || link->bytesToClient() < kFloodBacklogBytes;
        });
    }
    if (!link || !clientOpen || (forGeneration && *forGeneration != generation))
        return false;
    link->fromDevice(bytes, Clock::now());
    linkBytesQueued += bytes.size();
    if (fromOutside)
        wake.wake();
    return true;
}

void DeviceSimulator::Impl::queueWritesOnLinkLocked(const std::vector<std::vector<uint8_t>>& writes, size_t made)
{
    if (!clientOpen) {
        writesDone.fetch_add(made);
        return;
    }
    const auto now = Clock::now();
    for (size_t i = 0; i < writes.size(); ++i) {
        link->fromDevice(writes[i], now);
        linkBytesQueued += writes[i].size();
        const bool last = i + 1 == writes.size();
        writeEnds.emplace_back(linkBytesQueued, last ? made - i : 1);
    }
    countWritesSentLocked();
    if (!writes.empty() && fromOutsideLocked())
        wake.wake();
}

void DeviceSimulator::Impl::countWritesSentLocked()
{
    while (!writeEnds.empty() && writeEnds.front().first <= linkBytesSent) {
        writesDone.fetch_add(writeEnds.front().second);
        writeEnds.pop_front();
    }
}

// Commands whose time has come reach the device, and what has come out of the link at
// the client's end is written to the socket.
void DeviceSimulator::Impl::pumpLink()
{
    std::vector<uint8_t> toDevice;
    {
        std::lock_guard lock(mutex);
        if (!link)
            return;
        toDevice = link->dueToDevice(Clock::now());
    }
    if (!toDevice.empty())
        deliver(toDevice);
    sendToClient();
}

void DeviceSimulator::Impl::sendToClient()
{
    int fd = -1;
    {
        std::lock_guard lock(mutex);
        if (!link || !clientOpen)
            return;
        if (unsent.empty())
            unsent = link->dueToClient(Clock::now());
        fd = client.get();
    }
    size_t taken = 0;
    if (!unsent.empty()) {
        // A peer that went away takes everything: it is dropped, as on loopback.
        taken = SendWhatFits(fd, unsent).value_or(unsent.size());
        unsent.erase(unsent.begin(), unsent.begin() + static_cast<ptrdiff_t>(taken));
    }
    std::lock_guard writeLock(writeMutex);
    std::lock_guard lock(mutex);
    if (!link)
        return;
    linkBytesSent += taken;
    countWritesSentLocked();
    if (closeWhenDrained && unsent.empty() && link->bytesToClient() == 0) {
        closeWhenDrained = false;
        shutdownClientLocked();
    }
}

void DeviceSimulator::Impl::note(const std::string& line)
{
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex);
        log = logger;
    }
    if (log)
        log(line);
}

DeviceSimulator::DeviceSimulator(SimConfig config)
    : impl_(std::make_unique<Impl>(config))
{
}

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(uint16_t port)
{
    if (impl_->thread.joinable())
        return false;
    Fd listener = ListenLoopback(port);
    if (!listener.valid() || !impl_->wake.open())
        return false;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->port = LocalPort(listener.get());
    }
    impl_->listener = std::move(listener);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    return true;
}

void DeviceSimulator::stop()
{
    if (impl_->floodThread.joinable())
        impl_->stopFlood(true);
    if (!impl_->thread.joinable())
        return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->shutdownClientLocked();  // also ends a send blocked on a client that does not read
    }
    impl_->wake.wake();
    impl_->thread.join();
    {
        std::lock_guard writeLock(impl_->writeMutex);
        std::lock_guard lock(impl_->mutex);
        impl_->client.reset();
        impl_->endLinkLocked();
        impl_->model.resetConnection();
        impl_->stopping = false;
    }
    impl_->listener.reset();
    impl_->changed.notify_all();
}

uint16_t DeviceSimulator::port() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->port;
}

void DeviceSimulator::setConfig(const SimConfig& config)
{
    std::lock_guard lock(impl_->mutex);
    impl_->model.setConfig(config);
}

SimConfig DeviceSimulator::config() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->model.config();
}

void DeviceSimulator::setIdentifyOverride(std::optional<std::optional<int>> reply)
{
    std::lock_guard lock(impl_->mutex);
    impl_->model.setIdentifyOverride(reply);
}

void DeviceSimulator::setFirmwareFaults(const FirmwareFaults& faults)
{
    std::lock_guard lock(impl_->mutex);
    impl_->model.setFirmwareFaults(faults);
}

FirmwareResult DeviceSimulator::firmwareResult() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->model.firmwareResult();
}

void DeviceSimulator::setChunkSizes(std::vector<size_t> sizes)
{
    std::lock_guard writeLock(impl_->writeMutex);
    impl_->splitter.useSizes(std::move(sizes));
}

void DeviceSimulator::setRandomChunks(unsigned seed, size_t maxChunk)
{
    std::lock_guard writeLock(impl_->writeMutex);
    impl_->splitter.useRandom(seed, maxChunk);
}

void DeviceSimulator::setChunkDelay(std::chrono::microseconds delay)
{
    std::lock_guard writeLock(impl_->writeMutex);
    impl_->chunkDelay = delay;
}

void DeviceSimulator::setSilent(bool silent)
{
    std::lock_guard lock(impl_->mutex);
    impl_->model.setSilent(silent);
}

void DeviceSimulator::setFlood(bool flood)
{
    if (!flood) {
        if (impl_->floodThread.joinable())
            impl_->stopFlood(false);
        return;
    }
    if (impl_->flooding.exchange(true))
        return;
    impl_->floodThread = std::thread([impl = impl_.get()] { impl->flood(); });
}

void DeviceSimulator::setFloodFrameWords(size_t words)
{
    impl_->floodFrameWords.store(std::max<size_t>(1, words));
}

void DeviceSimulator::setCoalesceWrites(bool coalesce)
{
    std::lock_guard lock(impl_->mutex);
    impl_->coalesceWrites = coalesce;
}

void DeviceSimulator::setAcceptAndClose(bool enabled)
{
    std::lock_guard lock(impl_->mutex);
    impl_->acceptAndClose = enabled;
}

void DeviceSimulator::setReading(bool reading)
{
    std::unique_lock lock(impl_->mutex);
    impl_->reading = reading;
    const uint64_t change = ++impl_->readingChanges;
    impl_->wake.wake();
    // The server thread may be reading the client right now: wait until it has started
    // a round that knows.
    if (impl_->thread.joinable())
        impl_->changed.wait(lock, [&] { return impl_->readingApplied >= change || impl_->stopping; });
}

bool DeviceSimulator::sendFrame(const std::vector<uint8_t>& payload)
{
    return impl_->write(EncodeFrame(payload));
}

bool DeviceSimulator::sendFrames(const std::vector<std::vector<uint8_t>>& payloads)
{
    std::vector<uint8_t> bytes;
    for (const auto& payload : payloads) {
        const auto frame = EncodeFrame(payload);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return impl_->write(bytes);
}

bool DeviceSimulator::sendRaw(const std::vector<uint8_t>& bytes)
{
    return impl_->write(bytes);
}

void DeviceSimulator::closeConnection()
{
    {
        // Waits for a write under way, so what was sent before the close arrives whole;
        // on an emulated link the close follows what is still on its way.
        std::lock_guard writeLock(impl_->writeMutex);
        std::lock_guard lock(impl_->mutex);
        if (impl_->link) {
            impl_->closeWhenDrained = true;
            impl_->wake.wake();
        } else {
            impl_->shutdownClientLocked();
        }
    }
    impl_->changed.notify_all();
}

bool DeviceSimulator::isConnected() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->clientOpen;
}

int DeviceSimulator::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

bool DeviceSimulator::waitForConnection(int count, int timeoutMs)
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->connections >= count && impl_->clientOpen; });
}

bool DeviceSimulator::waitForReceived(size_t bytes, int timeoutMs)
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->received.size() >= bytes; });
}

std::vector<uint8_t> DeviceSimulator::received() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

uint64_t DeviceSimulator::writesDone() const
{
    return impl_->writesDone.load();
}

void DeviceSimulator::clearReceived()
{
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

void DeviceSimulator::withModel(const std::function<void(DeviceModel&)>& access)
{
    {
        std::lock_guard lock(impl_->mutex);
        access(impl_->model);
    }
    impl_->flush();
}

void DeviceSimulator::setLogger(std::function<void(const std::string&)> logger)
{
    std::lock_guard lock(impl_->mutex);
    impl_->logger = std::move(logger);
}

}  // namespace lyr::sim
