#pragma once
// Which program on this machine has the device: a session that opts in
// (Session::useDeviceLock) connects only while it holds the device's lock
// (DeviceLock.h), so that two programs never take the device from each other (the
// device serves the newest client only).
//
//   Off      the program does not want the device: no lock, the link is off.
//   Held     the lock is ours: the link may connect and reconnect.
//   Waiting  another program holds it (or one that asked is about to): the link is
//            off; every poll tries the lock again and takes the device back when it
//            is free, unless a program is asking for it.
//
// A holder that lets go when asked (the window) watches the request file with the
// same poll and lets go once no device operation runs. A program that asks (lyrctl)
// does so through takeAsking() and never knocks the holder off.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace lyr {

class DeviceLock;

class DeviceOwnership : public QObject {
    Q_OBJECT
public:
    enum class WhenAsked { LetGo, Keep };
    enum class State { Off, Held, Waiting };

    // `program` names this program to the others; `busy` tells whether a device
    // operation runs, which is never cut short.
    DeviceOwnership(QString program, WhenAsked whenAsked, std::function<bool()> busy, QObject* parent = nullptr);
    ~DeviceOwnership() override;

    // The lock follows the address: held or waited for, it is the new address's now.
    void setAddress(const QString& host, uint16_t port);

    // Wants the device: true when the lock is ours now; otherwise waits for it without
    // asking and emits acquired() once it has it.
    bool take();
    // One attempt, without waiting or asking: true when the lock is ours; otherwise
    // holderText() names who has it.
    bool tryTake();
    // Asks the holder to let go and waits for the lock on the event loop, at most
    // `waitMs`; true when it is ours. Does not ask with `waitMs` 0.
    QCoro::Task<bool> takeAsking(int waitMs);
    // No longer wants the device.
    void release();

    State state() const { return state_; }
    // Who had the device when this program last found it taken: "lyrctl (pid 1234)",
    // or "another program" when that is not known.
    QString holderText() const;

    // Looks at the lock and the requests now, as every poll does.
    void poll();

signals:
    // The lock is ours again after a wait: connect.
    void acquired();
    // Asked for the device, or its new address is taken: close the connection now,
    // the lock goes right after.
    void lettingGo();
    // The state or the holder shown changed.
    void changed();

private:
    bool takeNow(bool evenWhenAsked);
    void becomeHeld();
    void startWaiting();
    void letGo();
    void noteHolder();

    QString program_;
    WhenAsked whenAsked_;
    std::function<bool()> busy_;
    QString host_;
    uint16_t port_ = 0;
    std::unique_ptr<DeviceLock> lock_;
    State state_ = State::Off;
    QString holder_;
    QTimer poll_;
};

}  // namespace lyr
