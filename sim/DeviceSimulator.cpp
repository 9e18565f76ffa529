#include "sim/DeviceSimulator.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <atomic>
#include <sys/socket.h>
#include <thread>

#include "link/Protocol.h"
#include "sim/Socket.h"
#include "sim/WriteSplitter.h"

namespace lyr::sim {

namespace {
constexpr size_t kReadBufferBytes = 65536;
constexpr auto kDefaultChunkDelay = std::chrono::microseconds(1000);
constexpr size_t kFloodWriteBytes = 16384;
}  // namespace

// Locking: writeMutex before mutex. The client descriptor is closed or replaced only
// by the server thread holding both, so a writer holding writeMutex can use it safely;
// other threads only shut it down, which wakes a blocked poll() or send().
struct DeviceSimulator::Impl {
    explicit Impl(SimConfig config) : model(config) {}

    void run();
    void readClient(int fd);
    void acceptClient();
    void dropClient();
    void runDueAndFlush();
    void flush();
    int pollTimeoutMs();
    bool write(std::span<const uint8_t> bytes, std::optional<uint64_t> forGeneration = std::nullopt);
    void shutdownClientLocked();
    void note(const std::string& line);
    void flood();
    void stopFlood(bool closeClient);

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
    while (true) {
        int clientFd = -1;
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            clientFd = reading ? client.get() : -1;
            timeoutMs = pollTimeoutMs();
            readingApplied = readingChanges;
        }
        changed.notify_all();
        pollfd fds[3] = {{wake.readEnd(), POLLIN, 0}, {listener.get(), POLLIN, 0}, {clientFd, POLLIN, 0}};
        if (::poll(fds, clientFd >= 0 ? 3 : 2, timeoutMs) < 0 && errno != EINTR)
            return;
        wake.drain();
        // The client is served before a new one is accepted: accepting closes the old
        // descriptor, whose number the kernel may hand out again at once.
        if (clientFd >= 0 && fds[2].revents != 0)
            readClient(clientFd);
        if (fds[1].revents & POLLIN)
            acceptClient();
        runDueAndFlush();
    }
}

int DeviceSimulator::Impl::pollTimeoutMs()
{
    const auto due = model.nextDue();
    if (!due)
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - DeviceModel::Clock::now());
    return static_cast<int>(std::max<int64_t>(0, wait.count()));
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
    bool closeNow = false;
    {
        std::lock_guard lock(mutex);
        const std::span<const uint8_t> bytes(buffer, static_cast<size_t>(count));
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
    if (closeNow) {
        std::lock_guard writeLock(writeMutex);
        std::lock_guard lock(mutex);
        shutdownClientLocked();
    }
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
    }
    if (log)
        for (const auto& line : lines)
            log(line);
    for (const auto& bytes : writes)
        write(bytes, forGeneration);
    writesDone.fetch_add(made);
}

bool DeviceSimulator::Impl::write(std::span<const uint8_t> bytes, std::optional<uint64_t> forGeneration)
{
    std::lock_guard writeLock(writeMutex);
    int fd = -1;
    {
        std::lock_guard lock(mutex);
        if (!clientOpen || (forGeneration && *forGeneration != generation))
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
    if (closeClient) {
        // Wakes a send blocked on a client that has stopped reading.
        std::lock_guard lock(mutex);
        shutdownClientLocked();
    }
    if (floodThread.joinable())
        floodThread.join();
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
        // Waits for a write under way, so what was sent before the close arrives whole.
        std::lock_guard writeLock(impl_->writeMutex);
        std::lock_guard lock(impl_->mutex);
        impl_->shutdownClientLocked();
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
