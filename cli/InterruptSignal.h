#pragma once
// Ctrl-C (SIGINT) as a Qt signal for as long as this object lives, so that a command
// can end its device operation properly instead of dying mid-transfer.
//
// SIGINT is blocked in the creating thread and read from a signalfd on the event
// loop. Threads inherit the mask, so create this before any thread that must not
// take the signal starts. On destruction a SIGINT still pending is taken, and the
// mask is restored (from then on Ctrl-C ends the program as usual) unless
// AfterEnd::KeepBlocked: a program that ends right after keeps a late Ctrl-C from
// killing it once its result is printed.

#include <QObject>
#include <csignal>
#include <memory>

class QSocketNotifier;

namespace lyr::cli {

class InterruptSignal : public QObject {
    Q_OBJECT
public:
    enum class AfterEnd { Restore, KeepBlocked };

    explicit InterruptSignal(AfterEnd afterEnd = AfterEnd::Restore);
    ~InterruptSignal() override;
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;

    bool active() const { return fd_ >= 0; }  // false when the system refused

signals:
    void interrupted();

private:
    void drain();

    AfterEnd afterEnd_;
    sigset_t previousMask_{};
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace lyr::cli
