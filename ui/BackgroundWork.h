#pragma once
// One long piece of offline work (a waterfall, a decode) on a thread of its own, so
// the window stays responsive: its percentage comes back on the GUI thread as
// `progressed`, and `cancel()` asks it to stop at its next progress report. The work
// must not touch widgets or the objects of the GUI thread; it hands its result back
// through what it captured, which the GUI thread reads once `finished` has come.

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace lyr {

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // Told the percentage done now and then; returning false means stop.
    using Progress = std::function<bool(int percent)>;
    using Work = std::function<void(const Progress& progress)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    // Cancels work still running and waits for it to stop.
    ~BackgroundWork() override;

    // Runs the work once; a second start() while it runs is ignored.
    void start(Work work);
    void cancel();
    bool running() const { return thread_ && !done_; }
    bool cancelRequested() const { return cancel_.load(); }

signals:
    void progressed(int percent);
    // The work has returned and its thread is gone: its result may be read.
    void finished();

private:
    void reportFromWorker(int percent);
    void workerDone();

    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> reported_{-1};
    bool done_ = false;
};

}  // namespace lyr
