#pragma once
// The connection manager and the receiver, on the event loop: keeps the link open
// while LinkEnabled is set, reads the socket when it has bytes, cuts the stream into
// frames and hands each one on, followed by the end of the connection when it ends.
// One ordered stream per connection: nothing of a connection reaches the listener
// after its end.
//
// What the design's receive thread did in passes happens here on socket and timer
// events: receiving (A) when the socket is readable, connecting (B) with a
// non-blocking attempt and its time-out, idling (C) by closing a connection that is
// no longer wanted, and recovery (E) by dropping the connection and trying again
// after the designed pause. No thread is involved, so frames and the end of their
// connection can only arrive in the order they happened.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/DeviceClient.h"
#include "link/FrameSplitter.h"

class QSocketNotifier;

namespace lyr {

// Where the link's stream goes, in the order it happened.
class LinkListener {
public:
    virtual ~LinkListener() = default;
    virtual void frameReceived(uint64_t connection, std::vector<uint8_t> payload) = 0;
    virtual void connectionEnded(uint64_t connection, const QString& reason) = 0;
    // A read of the socket has been handed on whole: the moment to act on it.
    virtual void receivedAll() = 0;
};

class Link : public QObject {
    Q_OBJECT
public:
    // One read never takes more than this, and one pass of reads no longer than
    // timing::ReadPassBudgetMs, so a device that never stops sending still lets
    // timers and the user in between.
    static constexpr size_t kReadChunkBytes = 256 * 1024;

    explicit Link(LinkListener& listener, QObject* parent = nullptr);
    ~Link() override;

    // The settings every client is made from. A change takes effect for the next
    // attempt: an open connection to the old address is dropped.
    void setTemplate(const ClientSettings& settings);
    const ClientSettings& templateSettings() const { return template_; }

    bool connected() const { return client_ && client_->connected(); }
    // The number of the open connection; 0 while none is open.
    uint64_t connection() const { return connected() ? connection_ : 0; }
    // Writes through the open connection; false when there is none or the write failed.
    bool write(const uint8_t* data, size_t count);
    // The system's text for the last failure.
    QString lastError() const;
    // The open connection's socket; -1 while none is open.
    int socket() const { return connected() ? client_->socket() : -1; }

    // The first, blocking connection attempt at start. On success the link is enabled
    // and read.
    bool firstConnection();
    // LinkEnabled: while set, the link is kept open (connecting again after every
    // loss); cleared, an open connection is closed and no attempt is made.
    void setLinkEnabled(bool enabled);
    bool linkEnabled() const { return LinkEnabled; }

    // Takes what the socket holds now, without waiting, and hands it on (without
    // receivedAll()): done before a write, so replies that were already here are
    // known to be older than it.
    void receivePending();
    // The listener is behind: stop reading (TCP then holds the device back), or go on.
    void setReading(bool reading);
    bool reading() const { return reading_; }

    // Closes the open connection and connects again at once, without the pause after
    // a loss: the device starts afresh with the new client.
    void restart(const QString& reason);
    // Window closing: FClosing, no more attempts, the connection closed.
    void closeForShutdown();

signals:
    void tcpConnected(quint64 connection);  // TCPCConnected
    void attemptFailed(const QString& reason);

private:
    void CreateDeviceClient();
    void scheduleAttempt(int delayMs);
    void attempt();
    void attemptTimedOut();
    void connectFinished();
    void becameConnected();
    void readPass();
    bool readOnce();  // false when the connection ended
    void dropConnection(const QString& reason);
    void stopNotifiers();

    LinkListener& listener_;
    ClientSettings template_;
    std::unique_ptr<DeviceClient> client_;  // DeviceClient
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> connectNotifier_;
    QTimer attemptTimer_;   // the pause before the next attempt
    QTimer connectTimer_;   // the connect time-out of the attempt under way
    FrameSplitter splitter_;
    uint64_t connection_ = 0;
    uint64_t connectionCounter_ = 0;
    bool reading_ = true;
    size_t lastReadBytes_ = 0;  // by the last readOnce()
    bool LinkEnabled = false;
    bool FClosing = false;
    QString lastAttemptError_;  // logged once, not at every attempt
};

}  // namespace lyr
