#include "ui/BackgroundWork.h"

namespace lyr {

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork()
{
    cancel();
    if (thread_)
        thread_->wait();
}

void BackgroundWork::start(Work work)
{
    if (thread_)
        return;
    thread_.reset(QThread::create([this, work = std::move(work)] {
        work([this](int percent) {
            reportFromWorker(percent);
            return !cancel_.load();
        });
    }));
    // Emitted on the worker's thread, handled here on the GUI thread.
    connect(thread_.get(), &QThread::finished, this, &BackgroundWork::workerDone, Qt::QueuedConnection);
    thread_->start();
}

void BackgroundWork::cancel()
{
    cancel_.store(true);
}

// On the worker's thread: only changes of the percentage travel, so a work that
// reports often does not flood the GUI thread's queue.
void BackgroundWork::reportFromWorker(int percent)
{
    if (reported_.exchange(percent) == percent)
        return;
    QMetaObject::invokeMethod(this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
}

void BackgroundWork::workerDone()
{
    thread_->wait();  // returned from the work already; this makes its writes ours
    done_ = true;
    emit finished();
}

}  // namespace lyr
