/*
 * Blocks SIGINT in the calling thread and turns its arrival into interrupted() by way of a
 * signalfd watched by a socket notifier. When either system call fails, fd_ stays -1 and the mask
 * is as it was before; the destructor relies on this and then leaves everything alone.
 */
#include "cli/InterruptSignal.h"

#include <QSocketNotifier>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lyr::cli {

namespace {
sigset_t InterruptOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

InterruptSignal::InterruptSignal(AfterEnd afterEnd)
    : afterEnd_(afterEnd)
{
    const sigset_t interrupt = InterruptOnly();
    if (pthread_sigmask(SIG_BLOCK, &interrupt, &previousMask_) != 0)
        return;
    fd_ = signalfd(-1, &interrupt, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // Emptied before emitting: the descriptor stays readable while a SIGINT is pending, and
        // the notifier would fire again.
        drain();
        emit interrupted();
    });
}

InterruptSignal::~InterruptSignal()
{
    if (fd_ < 0)
        return;
    notifier_.reset();
    // A Ctrl-C that came after the work was done is not carried over.
    drain();
    ::close(fd_);
    if (afterEnd_ == AfterEnd::Restore)
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void InterruptSignal::drain()
{
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
}

}  // namespace lyr::cli
