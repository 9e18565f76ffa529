#pragma once
// "Synchronize": asks the device which software runs and which versions it has.
// The result lives in the state below; the window mirrors it into CB_Boot,
// CB_Konfiguration, GB_Download and B_Sync, and the version text into EWLANDevice.

#include <QCoroTask>
#include <QObject>

#include "link/FrameItems.h"
#include "link/Outcome.h"

namespace lyr {

class Session;

class Identification : public QObject {
    Q_OBJECT
public:
    explicit Identification(Session& session, QObject* parent = nullptr);

    // Succeeds when the device answered 85 or 90; shows nothing at its end.
    QCoro::Task<Outcome> identify();
    // "Synchronize" as the window runs it on its own after a connection: at once when
    // the device is free, else as soon as the operation that holds it has ended. Its
    // outcome goes through Session::show without a box.
    void identifyWhenIdle();

    bool factoryImageActive() const { return bootActive_; }  // CB_Boot
    bool softwareActive() const { return appActive_; }       // CB_Konfiguration
    bool updateEnabled() const { return updateEnabled_; }    // GB_Download
    bool syncEnabled() const { return syncEnabled_; }        // B_Sync

signals:
    void changed();

private:
    void setResult(bool boot, bool app);

    Session& session_;
    FrameSubscription versions_;
    bool versionsArrived_ = false;
    bool postponed_ = false;  // identifyWhenIdle() waits for the device to be free
    bool bootActive_ = false;
    bool appActive_ = false;
    bool updateEnabled_ = false;
    bool syncEnabled_ = true;
};

}  // namespace lyr
