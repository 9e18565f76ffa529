#include "link/ReceiveThread.h"

#include "link/FrameWindow.h"
#include "link/Link.h"
#include "link/Timing.h"

namespace lyr {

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

void TReThread::receive(DeviceClient& client)
{
    std::vector<uint8_t> bytes;
    const auto result = client.waitForData(timing::ms(timing::ReceiveWaitMs), bytes);
    if (isInterruptionRequested() || link_.FClosing.load())
        return;
    splitter_.append(bytes.data(), bytes.size());
    std::vector<std::vector<uint8_t>> frames;
    const auto status = splitter_.takeFrames(frames);
    // Frames that arrived whole are handed on even when the stream breaks after them.
    for (auto& frame : frames)
        frameWindow_.post(std::move(frame));
    if (status == FrameSplitter::Status::BadLength || result == DeviceClient::ReadResult::Closed)
        recover(client);
}

void TReThread::connectClient(DeviceClient& client)
{
    if (link_.FClosing.load()) {
        pause();
        return;
    }
    if (client.connect(link_.FClosing)) {
        splitter_.reset();
        return;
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
}

void TReThread::pause()
{
    msleep(static_cast<unsigned long>(timing::ms(timing::ReconnectPauseMs)));
}

}  // namespace lyr
