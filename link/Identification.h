#pragma once
// "Synchronize": asks the device which software runs and which versions it has.
// The result lives in the state below; the window mirrors it into CB_Boot,
// CB_Konfiguration, GB_Download and B_Sync, and the version text into EWLANDevice.

#include <QObject>

namespace lyr {

class Session;

class Identification : public QObject {
    Q_OBJECT
public:
    explicit Identification(Session& session, QObject* parent = nullptr);

    void B_SyncClick();
    // Runs "Synchronize" once after a connection; waits for a running operation.
    void Timer3Timer();

    bool factoryImageActive() const { return bootActive_; }  // CB_Boot
    bool softwareActive() const { return appActive_; }       // CB_Konfiguration
    bool updateEnabled() const { return updateEnabled_; }    // GB_Download
    bool syncEnabled() const { return syncEnabled_; }        // B_Sync

signals:
    void changed();

private:
    void setResult(bool boot, bool app);

    Session& session_;
    bool bootActive_ = false;
    bool appActive_ = false;
    bool updateEnabled_ = false;
    bool syncEnabled_ = true;
};

}  // namespace lyr
