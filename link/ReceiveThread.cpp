#include "link/ReceiveThread.h"

#include "link/FrameWindow.h"
#include "link/Link.h"
#include "link/LinkLog.h"
#include "link/Timing.h"

namespace lyr {

namespace {
// One pass never reads more than this, so a device that never stops sending still
// lets the thread hand over frames and see a request to stop.
constexpr size_t kReadChunkBytes = 64 * 1024;
}  // namespace

TReThread::TReThread(Link& link, FrameWindow& frameWindow)
    : link_(link), frameWindow_(frameWindow)
{
}

void TReThread::run()
{
    while (!isInterruptionRequested()) {
        const auto client = link_.client();
        if (!client) {
            if (!link_.FClosing.load())
                link_.recreateClient();
            pause();
        } else if (link_.LinkEnabled.load() && client->connected()) {
            receive(*client);
        } else if (link_.LinkEnabled.load()) {
            connectClient(*client);
        } else {
            idle(*client);
        }
    }
    if (const auto client = link_.client())
        client->disconnect();
    finished_.store(true, std::memory_order_release);
}

void TReThread::terminateAndWait()
{
    requestInterruption();
    wait();
    while (!finished_.load(std::memory_order_acquire))
        yieldCurrentThread();  // run() had returned for wait() to return; this only orders memory
}

bool TReThread::stopping() const
{
    return isInterruptionRequested() || link_.FClosing.load();
}

void TReThread::receive(DeviceClient& client)
{
    input_.clear();
    const auto result = client.waitForData(timing::ms(timing::ReceiveWaitMs), input_, kReadChunkBytes);
    if (stopping())
        return;
    splitter_.append(input_.data(), input_.size());
    std::vector<std::vector<uint8_t>> frames;
    const auto status = splitter_.takeFrames(frames);
    // Frames that arrived whole are handed on even when the stream breaks after them.
    post(client, frames);
    if (status == FrameSplitter::Status::BadLength) {
        qCInfo(lcLink) << "bad frame length" << splitter_.badLength() << "on connection" << client.connection()
                       << "- dropping the connection";
        recover(client);
    } else if (result == DeviceClient::ReadResult::Closed) {
        qCInfo(lcLink).noquote() << "connection" << client.connection()
                                 << "lost:" << QString::fromStdString(client.lastError());
        recover(client);
    }
}

void TReThread::post(const DeviceClient& client, std::vector<std::vector<uint8_t>>& frames)
{
    for (auto& payload : frames) {
        qCDebug(lcLink).noquote() << "received" << HexDump(payload);
        // Waits while the GUI thread is behind; the socket is not read meanwhile.
        if (!frameWindow_.post({client.connection(), std::move(payload)}, [this] { return stopping(); }))
            return;
    }
}

void TReThread::connectClient(DeviceClient& client)
{
    if (link_.FClosing.load()) {
        pause();
        return;
    }
    if (!(client.settings() == link_.templateSettings())) {
        link_.recreateClient();  // the device address changed meanwhile
        return;
    }
    if (client.connect(link_.FClosing)) {
        splitter_.reset();
        lastConnectError_.clear();
        return;
    }
    if (const std::string error = client.lastError(); error != lastConnectError_) {
        qCInfo(lcLink).noquote() << "cannot connect to" << QString::fromStdString(client.settings().host)
                                 << client.settings().port << ":" << QString::fromStdString(error);
        lastConnectError_ = error;
    }
    if (!link_.FClosing.load())
        link_.recreateClient();
    pause();
}

void TReThread::idle(DeviceClient& client)
{
    if (!link_.FClosing.load() && client.connected()) {
        splitter_.reset();
        client.disconnect();
        return;
    }
    // Also while closing: sleep rather than spin until told to terminate.
    pause();
}

void TReThread::recover(DeviceClient& client)
{
    splitter_.reset();
    client.disconnect();
    if (!link_.FClosing.load())
        link_.recreateClient();
    // The designed pause before the next attempt: a device that accepts and closes
    // at once must not be stormed with connections.
    pause();
}

void TReThread::pause()
{
    msleep(static_cast<unsigned long>(timing::ms(timing::ReconnectPauseMs)));
}

}  // namespace lyr
