#pragma once
// "Synchronize": asks the device which software runs and which versions it has.
// The result lives in the state below; the window mirrors it into CB_Boot,
// CB_Konfiguration, GB_Download and B_Sync, and the version text into EWLANDevice.

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include "link/FrameItems.h"
#include "link/Outcome.h"

namespace lyr {

class Session;

class Identification : public QObject {
    Q_OBJECT
public:
    explicit Identification(Session& session, QObject* parent = nullptr);

    // Succeeds when the device answered 85 or 90; shows nothing at its end.
    QCoro::Task<Outcome> B_SyncClick();
    // Runs "Synchronize" once after a connection; waits for a running operation.
    void Timer3Timer();
    // The one-shot delay before the automatic "Synchronize": armed whenever a
    // connection comes up (Session::connectionUp), stopped by a failed send. Only the
    // window connects its timeout to Timer3Timer.
    QTimer Timer3;

    bool factoryImageActive() const { return bootActive_; }  // CB_Boot
    bool softwareActive() const { return appActive_; }       // CB_Konfiguration
    bool updateEnabled() const { return updateEnabled_; }    // GB_Download
    bool syncEnabled() const { return syncEnabled_; }        // B_Sync

signals:
    void changed();

private:
    void setResult(bool boot, bool app);
    QCoro::Task<> ShowAutomaticSync();

    Session& session_;
    FrameSubscription versions_;
    bool versionsArrived_ = false;
    bool bootActive_ = false;
    bool appActive_ = false;
    bool updateEnabled_ = false;
    bool syncEnabled_ = true;
};

}  // namespace lyr
