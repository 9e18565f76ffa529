#pragma once
// The device as every operation sees it, on the GUI thread: the link and its
// indicator (CB_WLAN), the shared reply state (ReplyCode, TransferActive,
// ResultText), the reply watchdog, the frame dispatcher with the features'
// subscriptions, and the one way to wait for the device. Knows no widgets and no
// feature: features subscribe to the frame items they take, and own their timers
// and dialogs.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/FrameItems.h"
#include "link/FrameWindow.h"
#include "link/Link.h"
#include "link/Outcome.h"
#include "link/UserPrompt.h"

namespace lyr {

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(UserPrompt& prompt, QObject* parent = nullptr);
    ~Session() override;

    // --- link -------------------------------------------------------------
    // Takes effect for the next connection attempt, whether the link is up or not.
    void setDeviceAddress(const QString& host, uint16_t port);
    QString deviceAddressText() const;  // "HOST:PORT"
    Link& link() { return link_; }
    // First, blocking attempt at start; ticks the indicator on success.
    bool firstConnection();
    // "Find WLAN Connection". Returns whether the link is up afterwards.
    bool MI_WLANClick();
    // Window closing / destroyed.
    void closeLink();
    void shutdown();

    bool wlanTicked() const { return wlanTicked_; }  // CB_WLAN
    void setWlanTicked(bool ticked);

    // --- shared state of a running operation -------------------------------
    int32_t ReplyCode = 0;
    bool TransferActive = false;
    QString ResultText;
    bool ScanActive = false;

    // The page whose routing rules read received frames: the window sets it from its
    // page control, lyrctl per command.
    Page page() const { return page_; }
    void setPage(Page page) { page_ = page; }

    QString versionText() const { return versionText_; }  // EWLANDevice
    void setVersionText(const QString& text);

    // --- command channel ---------------------------------------------------
    // The only way bytes reach the device. 0: written, or nothing to send; 1: failed.
    int SendCommand(const uint8_t* bytes, size_t count);
    int SendCommand(std::span<const uint8_t> bytes) { return SendCommand(bytes.data(), bytes.size()); }
    int SendCommand(const std::vector<uint8_t>& bytes) { return SendCommand(bytes.data(), bytes.size()); }
    int SendCommand(std::initializer_list<uint8_t> bytes) { return SendCommand(std::data(bytes), bytes.size()); }

    QTimer Timer;  // reply watchdog
    void TimerTimer();
    void restartWatchdog(int designedMs);
    void stopWatchdog() { Timer.stop(); }

    // Sleeps on the event loop while stillWaiting() holds: frames, timers and user
    // input wake it. Received frames are taken one at a time, so the condition is
    // seen after every frame. Returns at once once the window is closing.
    template <class Predicate>
    void waitWhile(Predicate stillWaiting)
    {
        ++waiting_;
        while (stillWaiting() && !closing_) {
            if (!frameWindow_.deliverNext())
                waitForEvents();
        }
        --waiting_;
    }
    // Hands over every frame received so far, one at a time, while `more` holds.
    template <class Predicate>
    void takeReceivedFramesWhile(Predicate more)
    {
        while (more() && frameWindow_.deliverNext()) {
        }
    }
    // Lets pending events run once without waiting.
    void processPendingMessages();

    // --- operations --------------------------------------------------------
    // Device operations share the state above, so they never nest: while one runs
    // another one is refused (see OperationScope). An operation belongs to the
    // connection it started on: when that connection ends, its wait ends as after a
    // time-out, and nothing a later connection says reaches it.
    bool operationRunning() const { return operationDepth_ > 0; }
    void inform(const QString& text);
    void error(const QString& text);
    bool confirm(const QString& text);
    bool confirmWarning(const QString& text);
    // Shows an operation's end text as the outcome says.
    void show(const Outcome& outcome);
    UserPrompt& prompt() { return prompt_; }

    // The window is closing while an operation waits: end it as after a time-out.
    void abortForClose();
    bool closing() const { return closing_; }

    // --- frames ------------------------------------------------------------
    // The handler gets every item of that kind until the returned token is gone.
    [[nodiscard]] FrameSubscription subscribe(FrameItem item, ItemHandler handler);
    void FrameWindowProc(const uint8_t* payload, int length);
    FrameWindow& frameWindow() { return frameWindow_; }
    // Drops every frame of exactly `bytes` bytes until the next command is written:
    // what a device may still send for an operation that ended early (a cancelled
    // scan's columns) would otherwise be read as status words and items.
    void ignoreFramesOfSize(int bytes) { ignoredFrameSize_ = bytes; }

signals:
    void wlanChanged(bool ticked);
    void versionTextChanged(const QString& text);
    void gripMoved(int pixels);
    void operationStarted();
    void operationEnded();
    // An operation was refused because another one runs.
    void operationRefused();
    // A connection was made at start or by "Find WLAN Connection" (not by the
    // receive thread on its own): the moment for the automatic "Synchronize".
    void connectionMade();
    void sendFailed();
    void watchdogExpired();
    // The window closes: features stop their timers.
    void closingStarted();

private:
    friend class OperationScope;
    void waitForEvents();
    // A frame or a link event may have changed what a wait waits on: the event loop
    // must come back to the wait's check instead of sleeping on (some event
    // dispatchers go to sleep after handling posted events).
    void wakeWaiter();
    bool beginOperation(bool allowNested);
    void endOperation();
    bool operationLostItsConnection() const;
    void receive(const ReceivedFrame& frame);
    void onDisconnected(uint64_t connection);
    void endOrphanedOperation();  // its connection ended: as after a time-out, once
    // Frame walking (FrameDispatch.cpp).
    int handleCommonWord(std::span<const uint8_t> rest);
    int handleRecorderWord(std::span<const uint8_t> rest);
    void deliver(FrameItem item, std::span<const uint8_t> bytes, std::optional<int32_t> tableCode);

    UserPrompt& prompt_;
    FrameWindow frameWindow_;
    Link link_;
    std::shared_ptr<FrameSubscribers> subscribers_ = std::make_shared<FrameSubscribers>();
    std::array<bool, kFrameItemKinds> handlerRunning_{};
    bool wlanTicked_ = false;
    Page page_ = Page::Update;
    QString versionText_;
    int operationDepth_ = 0;
    uint64_t operationConnection_ = 0;  // the connection the running operation started on
    bool operationOrphaned_ = false;    // ...and that connection has ended
    bool closing_ = false;
    std::optional<int> ignoredFrameSize_;
    int waiting_ = 0;  // nested waits under way
};

// Marks a device operation as running for its lifetime. Converts to false when
// another operation already runs; the caller then returns without doing anything.
class OperationScope {
public:
    explicit OperationScope(Session& session, bool allowNested = false)
        : session_(session), active_(session.beginOperation(allowNested)) {}
    ~OperationScope()
    {
        if (active_)
            session_.endOperation();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
    explicit operator bool() const { return active_; }

private:
    Session& session_;
    bool active_;
};

}  // namespace lyr
