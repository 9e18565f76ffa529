#pragma once
// The device as the program sees it, on the GUI thread: the link and its indicator
// (CB_WLAN), the version text, the frame dispatcher, and the one running operation.
// Knows no widgets and no feature: operations (link/Operation.h) own their reply
// state; features subscribe to the frame items they take.
//
// Everything the link receives goes through one queue, in order: each connection's
// frames and then its end. While an operation runs, its events are handed to it one
// at a time whenever it waits; while it runs on, they are held (and when too much is
// held, the link stops reading, so TCP holds the device back). Events that belong to
// no operation are read by the routing of the page the window shows.

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <QCoroTask>
#include <span>
#include <vector>

#include "link/DeviceOwnership.h"
#include "link/FrameItems.h"
#include "link/Link.h"
#include "link/Outcome.h"
#include "link/UserPrompt.h"

namespace lyr {

class DeviceHold;
class Operation;

class Session : public QObject, private LinkListener {
    Q_OBJECT
public:
    // What the queue may hold for a busy operation before the link stops reading.
    // Small frames are counted with their bookkeeping, so a flood of 4-byte frames is
    // bounded too.
    static constexpr size_t kHeldBudgetBytes = 2 * 1024 * 1024;
    static constexpr size_t kEventOverheadBytes = 64;

    explicit Session(UserPrompt& prompt, QObject* parent = nullptr);
    ~Session() override;

    // --- link -------------------------------------------------------------------
    // Takes effect for the next connection attempt, whether the link is up or not.
    void setDeviceAddress(const QString& host, uint16_t port);
    QString deviceAddressText() const;  // "HOST:PORT"
    Link& link() { return link_; }
    // First, blocking attempt at start; ticks the indicator on success.
    bool firstConnection();
    // "Find WLAN Connection": true when the link is up afterwards.
    QCoro::Task<bool> findConnection();
    // Window closing / destroyed: the running operation ends as after a time-out,
    // waits end, the link closes.
    void closeLink();
    void shutdown();
    // The window starts to close: nothing more is asked or shown, the running operation
    // ends as after a time-out, waits end.
    void endForClose();
    bool closing() const { return closing_; }

    // Opt-in: from now on the link connects only while this program holds the device's
    // lock on this machine, in `programName`'s name (DeviceOwnership.h); `whenAsked`
    // says whether it lets go for a program that asks. Without it, no lock is used.
    void useDeviceLock(const QString& programName, DeviceOwnership::WhenAsked whenAsked);
    DeviceOwnership* deviceOwnership() const { return ownership_.get(); }

    bool wlanTicked() const { return wlanTicked_; }  // CB_WLAN
    void setWlanTicked(bool ticked);

    // The page the window shows: its routing rules read frames while no operation
    // runs. lyrctl sets it per command.
    Page page() const { return page_; }
    void setPage(Page page) { page_ = page; }

    QString versionText() const { return versionText_; }  // EWLANDevice
    void setVersionText(const QString& text);

    // --- operations ------------------------------------------------------------
    bool operationRunning() const { return running_ != nullptr; }
    Operation* runningOperation() const { return running_; }
    // An operation runs or a DeviceHold has the device: nothing else may start now.
    bool deviceBusy() const { return running_ != nullptr || hold_ != nullptr; }
    // The link was closed on purpose for the device to start afresh and is not back yet.
    bool linkRestarting() const { return linkRestarting_; }
    // Writes that went out so far: what a status word received now may answer.
    uint64_t writesSoFar() const { return writes_; }
    // The most the queue of received events ever held, in bytes with bookkeeping.
    size_t queuedHighWaterBytes() const { return queuedHighWater_; }
    // An event is being handled: a wait whose condition it changes goes on once the
    // handling is over, never from inside it.
    bool dispatching() const { return dispatching_ > 0; }
    // Frames and ends received so far, and how many of them still wait in the queue.
    uint64_t eventsReceived() const { return eventsReceived_; }
    size_t eventsQueued() const { return queue_.size(); }
    // How many frames at the front of the queue, up to `atMost`, are for the running
    // operation and each match `frame`: received already, not handed to it yet. Lets a
    // download ask for more while it still decodes what has arrived.
    size_t framesQueued(const Operation& operation, size_t atMost,
                        const std::function<bool(std::span<const uint8_t>)>& frame) const;

    // Waits on the event loop until condition() holds or timeoutMs passes; true when
    // it holds. Checked after every event the session handles.
    class Until {
    public:
        Until(Session& session, std::function<bool()> condition, int timeoutMs)
            : session_(session), condition_(std::move(condition)), timeoutMs_(timeoutMs) {}
        bool await_ready() const { return condition_() || session_.closing(); }
        void await_suspend(std::coroutine_handle<> waiter);
        bool await_resume() const { return condition_(); }

    private:
        Session& session_;
        std::function<bool()> condition_;
        int timeoutMs_;
    };
    [[nodiscard]] Until waitUntil(std::function<bool()> condition, int timeoutMs)
    {
        return Until(*this, std::move(condition), timeoutMs);
    }

    // --- talking to the user ----------------------------------------------------
    void inform(const QString& text);
    void error(const QString& text);
    // Questions asked from a running operation; answered No while the window closes.
    QCoro::Task<bool> confirm(QString text);
    QCoro::Task<bool> confirmWarning(QString text);
    // Shows an operation's end text as the outcome says, and tells outcomeShown.
    void show(const Outcome& outcome);
    UserPrompt& prompt() { return prompt_; }

    // --- frames -----------------------------------------------------------------
    // Items that reach the session whatever operation runs (the version reply, which
    // nothing waits for). The handler gets them until the token is gone.
    [[nodiscard]] FrameSubscription subscribe(FrameItem item, ItemHandler handler);
    // Walks one frame by the routing table: for the running operation, else by the
    // page the window shows.
    void dispatchFrame(const uint8_t* payload, int length);
    // Frames that arrive after an operation, until the next command is written, keep
    // its routing: what a cancelled scan still had on its way is not read as status
    // words and items, and a reply nothing waits for (the version reply) is read by
    // the rules of the operation that asked for it. With `endsWith`, the item that
    // ends it early; with `forMs`, how long it lasts at most.
    void keepRoutingUntilNextWrite(Page page, Framing framing, std::optional<FrameItem> endsWith = std::nullopt,
                                   int forMs = -1);

signals:
    void wlanChanged(bool ticked);
    // The link went down or an attempt to bring it up failed, and why ("connection
    // refused", "no answer within 1.5 s").
    void linkDown(const QString& reason);
    void versionTextChanged(const QString& text);
    void gripMoved(int pixels);
    void operationStarted();
    void operationEnded();
    // No operation runs and no hold has the device any more (queued after the end).
    void deviceFree();
    // An operation was refused because another one runs.
    void operationRefused();
    // A connection was made at start or by "Find WLAN Connection" (not by the link on
    // its own).
    void connectionMade();
    // Any connection came up: at start, by "Find WLAN Connection", after an address
    // change or by the link on its own after a loss.
    void connectionUp();
    // An operation's end went through show(), whether or not a box showed its text.
    void outcomeShown(const lyr::Outcome& outcome);
    void sendFailed();
    // The window closes: features stop their timers.
    void closingStarted();

private:
    friend class Operation;

    struct Routing {
        Page page;
        Framing framing;
    };
    struct Event {
        enum class Kind { Frame, End } kind = Kind::Frame;
        uint64_t number = 0;      // in order of arrival
        uint64_t connection = 0;
        uint64_t writesBefore = 0;  // writes that had gone out when it arrived
        std::optional<Routing> tailAtArrival;  // keepRoutingUntilNextWrite() then in force
        std::vector<uint8_t> payload;
        size_t cost() const { return payload.size() + kEventOverheadBytes; }
    };
    struct TailRouting {
        Routing routing;
        std::optional<FrameItem> endsWith;
        QDeadlineTimer deadline;
    };

    // LinkListener
    void frameReceived(uint64_t connection, std::vector<uint8_t> payload) override;
    void connectionEnded(uint64_t connection, const QString& reason) override;
    void receivedAll() override;

    friend class DeviceHold;

    // Operations and holds register themselves. An operation started within the hold
    // that has the device may start; any other waits for the hold to end.
    bool beginOperation(Operation& operation, const DeviceHold* within);
    void endOperation(Operation& operation);
    bool beginHold(DeviceHold& hold);
    void endHold(DeviceHold& hold);
    void tellWhenFree();
    // An operation that left the device inside an exchange the protocol cannot end:
    // the connection is closed and made again at once, so that the device starts
    // afresh with a new client.
    void restartLink(const QString& reason);
    int send(Operation& operation, const uint8_t* bytes, size_t count);
    // Hands the waiting operation what is queued for it, one event at a time, while
    // its condition holds; never resumes it. True when the condition no longer holds.
    bool deliverWhileWaiting(Operation& operation, const std::function<bool()>& stillWaiting);

    void enqueue(Event event);
    // Handles what is queued, in order, resuming the operation whose wait ends.
    void pump();
    void pumpLater();
    bool heldForOperation(const Event& event) const;
    Event takeFront();
    void handle(const Event& event);
    void updateReading();
    void checkUntilWaits();
    // The link is off for good (until asked to connect again): the device lock goes.
    void letGoOfDevice();

    // Frame walking (FrameDispatch.cpp). `operation` is null for frames of no operation.
    void walk(std::span<const uint8_t> frame, Operation* operation, bool statusWordsCount);
    int handleCommonWord(std::span<const uint8_t> rest, Operation* operation, bool statusWordsCount);
    int handleRecorderWord(std::span<const uint8_t> rest, Operation* operation, bool statusWordsCount);
    void deliver(FrameItem item, std::span<const uint8_t> bytes, std::optional<int32_t> tableCode,
                 Operation* operation, bool codeCounts);
    Routing routingFor(const Operation* operation) const;

    UserPrompt& prompt_;
    Link link_;
    std::unique_ptr<DeviceOwnership> ownership_;  // useDeviceLock()
    std::shared_ptr<FrameSubscribers> subscribers_ = std::make_shared<FrameSubscribers>();
    bool wlanTicked_ = false;
    Page page_ = Page::Update;
    QString versionText_;
    Operation* running_ = nullptr;
    const DeviceHold* hold_ = nullptr;
    bool linkRestarting_ = false;
    bool closing_ = false;
    std::optional<TailRouting> tailRouting_;  // keepRoutingUntilNextWrite()
    std::optional<Routing> arrivalRouting_;   // while a late reply is read by its own rules

    std::deque<Event> queue_;
    size_t queuedBytes_ = 0;
    size_t queuedHighWater_ = 0;
    uint64_t eventsReceived_ = 0;
    uint64_t writes_ = 0;
    bool pumping_ = false;
    int dispatching_ = 0;
    bool pumpScheduled_ = false;

    struct UntilWait {
        std::coroutine_handle<> waiter;
        std::function<bool()> condition;
        std::unique_ptr<QTimer> deadline;
    };
    std::list<UntilWait> untilWaits_;
    void resumeUntilWait(std::list<UntilWait>::iterator wait);
};

}  // namespace lyr
