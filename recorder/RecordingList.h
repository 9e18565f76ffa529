#pragma once
// "Load List" on the "Recorder" page: asks the device for its recordings one entry
// at a time. Entry k of a run always goes to row k, the number by which "Copy File"
// asks for that recording. Entries that arrive while no list is being read are
// dropped. Runs as an Operation of its own and emits changes; the window mirrors
// them into SG_Files, lyrctl prints them.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <span>

#include "link/FrameItems.h"
#include "link/Outcome.h"

namespace lyr {
class DeviceHold;
class Operation;
class Session;
}

namespace lyr::recorder {

class RecordingList : public QObject {
    Q_OBJECT
public:
    // A device that never ends its list is stopped here.
    static constexpr qsizetype kMaxEntries = 65536;
    // A device that answers this many requests in a row with no entry (a bare 0 each
    // time) is not listing anything: the list ends as a failure.
    static constexpr int kMaxRequestsWithoutEntry = 100;

    explicit RecordingList(Session& session, QObject* parent = nullptr);

    // Succeeds with "List loaded successfully!" once the device ends the list.
    // `within`: the hold of a run this list belongs to ("Download All New").
    QCoro::Task<Outcome> load(const DeviceHold* within = nullptr);

    const QStringList& entries() const { return entries_; }
    // The text of a row; empty for a row the list does not reach.
    QString entry(int row) const;
    // Rows SG_Files shows: one empty row when the list is empty.
    int rowCount() const { return static_cast<int>(std::max<qsizetype>(1, entries_.size())); }
    bool running() const { return running_; }

signals:
    void cleared();
    void entryAdded(int row, const QString& text);
    void runningChanged(bool running);

private:
    ItemReply takeEntry(std::span<const uint8_t> item);
    void setRunning(bool running);

    Session& session_;
    QStringList entries_;
    bool running_ = false;
};

}  // namespace lyr::recorder
