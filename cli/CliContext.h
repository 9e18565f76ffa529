#pragma once
// One lyrctl command's run: the session it works on, how its questions are answered
// and its messages printed, the progress line, and the end: the operation's end
// text as the last line on stdout and the exit status taken from its outcome.

#include <QCoroTask>
#include <QString>
#include <ostream>

#include "cli/CliPrompt.h"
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
    // Prints a listed line on stdout.
    void print(const QString& line) { prompt_.print(line); }
    // Prints the outcome's end text as the last line; Success or Failed.
    int finish(const Outcome& outcome);

private:
    bool takeDevice();

    DeviceAddress address_;
    int deviceWaitMs_;
    std::ostream& out_;
    std::ostream& err_;
    CliPrompt prompt_;
    ProgressLine progress_;
    Session session_;
};

}  // namespace lyr::cli
