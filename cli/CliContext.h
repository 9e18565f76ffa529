#pragma once
// One lyrctl command's run: the session it works on, how its questions are answered
// and its messages printed, the progress line, and the end: the operation's end
// text as the last line on stdout and the exit status taken from its outcome.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>

#include "cli/CliPrompt.h"
#include "cli/InterruptSignal.h"
#include "cli/ProgressLine.h"
#include "link/DeviceAddress.h"
#include "link/Outcome.h"
#include "link/Session.h"

namespace lyr::cli {

enum ExitCode { Success = 0, Failed = 1, UsageError = 2, NoConnection = 3 };

// How long a command waits for the device while another program has it (--wait).
inline constexpr int kDefaultDeviceWaitMs = 5000;

class CliContext {
public:
    // deviceWaitMs: how long connect() waits for a device that another program on this
    // machine has; 0 does not wait.
    CliContext(const DeviceAddress& address, bool progress, std::ostream& out, std::ostream& err,
               bool errIsTerminal, int deviceWaitMs = kDefaultDeviceWaitMs);

    Session& session() { return session_; }
    CliPrompt& prompt() { return prompt_; }
    ProgressLine& progress() { return progress_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    const DeviceAddress& address() const { return address_; }

    // Takes the device from the program on this machine that has it (asking it to let
    // go and waiting at most deviceWaitMs), then connects as "Find WLAN Connection"
    // does. On failure prints "The device is in use by lyr71 (pid N)." or "No
    // connection available!" as the last line; the command then exits with NoConnection.
    bool connect();
    // Runs the event loop until the operation (or any task) has ended.
    template <class T>
    T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // --- Ctrl-C ------------------------------------------------------------------
    // From here to the end of the command, SIGINT is read on the event loop (see
    // InterruptSignal). A Ctrl-C while an operation runs through runOperation() goes to
    // that operation's reaction; one at any other time is only noted: before or
    // between operations the command asks stopsForInterrupt(), and after the last one
    // it changes nothing.
    void catchInterrupts(InterruptSignal::AfterEnd afterEnd);
    // Runs an operation with Ctrl-C calling `onInterrupt` while it runs; without one,
    // Ctrl-C cancels the running operation (cancelRunningOperation()). Sets
    // interruptedDuring() when a Ctrl-C came.
    template <class T>
    T runOperation(QCoro::Task<T> task, std::function<void()> onInterrupt = {})
    {
        interruptedDuring_ = false;
        if (onInterrupt)
            onInterrupt_ = std::move(onInterrupt);
        else
            onInterrupt_ = [this] { cancelRunningOperation(); };
        T result = run(std::move(task));
        onInterrupt_ = nullptr;
        return result;
    }
    bool interruptedDuring() const { return interruptedDuring_; }
    // A Ctrl-C came while no operation ran.
    bool interruptedBetweenOperations() const { return interruptedBetween_; }
    // Ends the operation that runs now as the window's "Cancel" would.
    void cancelRunningOperation();
    // True when a Ctrl-C came while no operation ran (while connecting, or between
    // two operations); then prints that the command stopped, as the last line.
    bool stopsForInterrupt();

    // Prints a listed line on stdout.
    void print(const QString& line) { prompt_.print(line); }
    // Prints the outcome's end text as the last line; Success or Failed.
    int finish(const Outcome& outcome);

private:
    bool takeDevice();
    void interrupted();

    DeviceAddress address_;
    int deviceWaitMs_;
    std::ostream& out_;
    std::ostream& err_;
    CliPrompt prompt_;
    ProgressLine progress_;
    Session session_;
    std::unique_ptr<InterruptSignal> interrupt_;
    std::function<void()> onInterrupt_;
    bool interruptedDuring_ = false;
    bool interruptedBetween_ = false;
};

}  // namespace lyr::cli
