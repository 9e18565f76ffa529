#pragma once
// The receive thread: keeps the link open while LinkEnabled is set, cuts the byte
// stream into frames and posts each one to the FrameWindow on the GUI thread.

#include <QThread>
#include <atomic>

#include "link/FrameSplitter.h"

namespace lyr {

class Link;
class DeviceClient;
class FrameWindow;

class TReThread : public QThread {
    Q_OBJECT
public:
    TReThread(Link& link, FrameWindow& frameWindow);
    // Tells the thread to terminate and waits until it has ended.
    void terminateAndWait();

protected:
    void run() override;

private:
    void receive(DeviceClient& client);   // link up
    void connectClient(DeviceClient& client);
    void idle(DeviceClient& client);
    void recover(DeviceClient& client);   // drop the connection, fresh client
    void pause();
    void post(const DeviceClient& client, std::vector<std::vector<uint8_t>>& frames);
    bool stopping() const;

    Link& link_;
    FrameWindow& frameWindow_;
    FrameSplitter splitter_;
    std::vector<uint8_t> input_;      // one pass's read, reused
    std::string lastConnectError_;    // logged once, not at every attempt
    // Set as the last thing run() does: an explicit hand-over to the joining thread
    // that race checkers can see through the uninstrumented QThread::wait().
    std::atomic<bool> finished_{false};
};

}  // namespace lyr
