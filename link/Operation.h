#pragma once
// One run of a device operation ("Synchronize", "Start", "Scan", "Copy File", ...)
// and everything it owns: the reply state (ReplyCode, TransferActive, ResultText),
// its reply watchdog, its subscriptions to frame items, the page whose routing rules
// read its frames and how they are framed, and the connection it runs on.
//
// An operation is a coroutine on the one event loop. It lives in the coroutine's
// frame: made when the operation starts, gone when it ends. It waits with
//     co_await op.waitWhile([&] { return op.ReplyCode == NO_REPLY && op.TransferActive; });
// which suspends the coroutine until the condition no longer holds. The session
// hands the operation its frames and the end of its connection one event at a time,
// in the order they were received, and only while the operation waits; the condition
// is checked after each. While the operation runs on (writing a file, asking the
// user), what arrives is held for it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include <QCoroTask>

#include "link/FrameItems.h"

namespace lyr {

class DeviceHold;
class Session;

class Operation : public QObject {
    Q_OBJECT
public:
    // How the device answers what the operation writes.
    enum class Replies {
        // Replies and data follow each other as a stream (lists, downloads, scans).
        Stream,
        // A bare status word acknowledges what was written before it arrived: one that
        // had already been received when the last write went out answers nothing and is
        // dropped (packet groups of an upload, firmware packets, memory-slot writes).
        AcknowledgeLastWrite,
    };

    // Starts the operation unless another one runs or a hold other than `within` has
    // the device; then it converts to false and the caller ends at once.
    Operation(Session& session, Page page, Replies replies = Replies::Stream, const DeviceHold* within = nullptr);
    ~Operation() override;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    explicit operator bool() const { return started_; }
    Session& session() { return session_; }
    // The routing rules its frames are read by, whatever page the window shows.
    Page page() const { return page_; }
    // The connection it started on; 0 when the link was down.
    uint64_t connection() const { return connection_; }
    // The end of that connection has reached the operation.
    bool connectionLost() const { return connectionLost_; }

    // --- reply state ------------------------------------------------------------
    // ReplyCode: what the device answered last (or a value the feature set and waits
    // to see changed); TransferActive: the exchange goes on; ResultText: the end text.
    int32_t replyCode() const { return ReplyCode; }
    void setReplyCode(int32_t code) { ReplyCode = code; }
    bool transferActive() const { return TransferActive; }
    // The exchange starts: waits on it go on while it is active.
    void startTransfer() { TransferActive = true; }
    // The exchange is over: a reply ended it, the device refused, the feature stopped.
    void endTransfer() { TransferActive = false; }
    void endTransfer(int32_t code)
    {
        ReplyCode = code;
        TransferActive = false;
    }
    const QString& resultText() const { return ResultText; }
    void setResultText(QString text) { ResultText = std::move(text); }
    // Status words the operation's frames carried since it started, those dropped as
    // older than the last write included: where the device answers each write once,
    // more of them than writes means the answers cannot be matched to the writes.
    uint64_t statusWordsHeard() const { return statusWordsHeard_; }
    void heardStatusWord() { ++statusWordsHeard_; }

    // --- how its frames are read ----------------------------------------------------
    // By default a frame is walked word by word through the routing table of the
    // operation's page. WholeFrames hands every frame whole to the FrameItem::ScanColumn
    // subscriber (the display scan's columns carry no code word).
    void setFraming(Framing framing) { framing_ = framing; }
    Framing framing() const { return framing_; }

    // --- the reply watchdog (Timer) ----------------------------------------------------
    void restartWatchdog(int designedMs);
    // Starts it again with the interval last set.
    void resumeWatchdog() { watchdog_.start(); }
    void stopWatchdog() { watchdog_.stop(); }
    bool watchdogActive() const { return watchdog_.isActive(); }
    int watchdogIntervalMs() const { return watchdog_.interval(); }
    // What the watchdog does when it fires: the time-out text, ReplyCode 5, the
    // transfer over. Also how the end of the connection and closing end a wait.
    void expire();

    // --- command channel ----------------------------------------------------------
    // The only way bytes reach the device: 0 written (or nothing to send because the
    // link is down), 1 the write failed and was reported.
    int SendCommand(const uint8_t* bytes, size_t count);
    int SendCommand(std::span<const uint8_t> bytes) { return SendCommand(bytes.data(), bytes.size()); }
    int SendCommand(const std::vector<uint8_t>& bytes) { return SendCommand(bytes.data(), bytes.size()); }
    int SendCommand(std::initializer_list<uint8_t> bytes) { return SendCommand(std::data(bytes), bytes.size()); }

    // --- waiting ------------------------------------------------------------------
    class Wait {
    public:
        Wait(Operation& operation, std::function<bool()> stillWaiting)
            : operation_(operation), stillWaiting_(std::move(stillWaiting)) {}
        bool await_ready() const { return !operation_.keepsWaiting(stillWaiting_); }
        bool await_suspend(std::coroutine_handle<> waiter) { return operation_.suspend(waiter, stillWaiting_); }
        void await_resume() const noexcept {}

    private:
        Operation& operation_;
        std::function<bool()> stillWaiting_;
    };
    // Suspends while stillWaiting() holds. Received frames, the watchdog, the end of
    // the connection, a cancel and wake() make it check again.
    [[nodiscard]] Wait waitWhile(std::function<bool()> stillWaiting) { return Wait(*this, std::move(stillWaiting)); }
    // Something the wait's condition reads changed outside a frame (a feature's own
    // timer): check it again and go on if it no longer holds.
    void wake();
    bool waiting() const { return static_cast<bool>(waiter_); }
    // Handles, without waiting, what the link has received for the operation so far
    // (the socket included), one event at a time while more() holds: a stream that
    // the operation answers in batches takes everything that is here first.
    void takeReceived(const std::function<bool()>& more);

    // --- how it leaves the device -------------------------------------------------------
    // An operation that wrote to the device and then ended by a cancel, by a time-out
    // or after abandonExchange() has left the device inside an exchange the protocol
    // has no way to end (the device would read the next command as part of it). Once
    // such an operation is over, the link closes and connects again at once: the
    // device starts afresh with the new client and is identified as after any
    // reconnect.
    void abandonExchange() { abandoned_ = true; }
    // The device is ready however the operation ends: its exchange cannot leave the
    // device busy, or the protocol's own cancel has been written.
    void endsWithDeviceReady() { alwaysReady_ = true; }
    bool leftDeviceMidExchange() const;
    // Every operation awaits this first: after the last one left the device mid-
    // exchange, the link is being made again, and this one starts on the new
    // connection (at most the connect time-out later). At once otherwise.
    QCoro::Task<> linkSettled();

    // --- cancel ---------------------------------------------------------------------
    // The user cancelled: the wait ends (TransferActive is cleared) and the feature
    // ends with its own text.
    void requestCancel();
    bool cancelRequested() const { return cancelRequested_; }

    // --- frames ---------------------------------------------------------------------
    // The handler gets every item of that kind for as long as the token lives and the
    // operation runs.
    [[nodiscard]] FrameSubscription subscribe(FrameItem item, ItemHandler handler);
    const FrameSubscribers& subscribers() const { return *subscribers_; }
    // Whether the status words of a frame that arrived before `writes` writes had gone
    // out answer what this operation wrote last.
    bool acceptsStatusWordsAfter(uint64_t writes) const;
    // Events numbered below this were received before the operation started.
    uint64_t firstEvent() const { return firstEvent_; }
    // Whether a frame that arrived after `writes` writes had gone out can answer this
    // operation: not before its own first write, when it had asked nothing yet.
    bool hadWrittenBy(uint64_t writes) const { return writes > writesAtStart_; }

signals:
    void watchdogExpired();

private:
    int32_t ReplyCode = 0;
    bool TransferActive = false;
    QString ResultText;
    QTimer watchdog_;
    Framing framing_ = Framing::Words;

    friend class Session;
    bool keepsWaiting(const std::function<bool()>& stillWaiting) const;
    bool suspend(std::coroutine_handle<> waiter, const std::function<bool()>& stillWaiting);
    // The session hands over the end of the operation's connection.
    void endOfConnection();
    // Resumes the coroutine if it waits and its condition no longer holds.
    void resumeIfDone();

    Session& session_;
    const Page page_;
    const Replies replies_;
    bool started_ = false;
    uint64_t connection_ = 0;
    uint64_t firstEvent_ = 0;
    uint64_t writesAtStart_ = 0;
    bool connectionLost_ = false;
    bool cancelRequested_ = false;
    bool timedOut_ = false;  // the watchdog fired
    bool abandoned_ = false;
    bool alwaysReady_ = false;
    uint64_t statusWordsHeard_ = 0;
    std::shared_ptr<FrameSubscribers> subscribers_ = std::make_shared<FrameSubscribers>();
    std::coroutine_handle<> waiter_;
    std::function<bool()> stillWaiting_;
};

}  // namespace lyr
