/*
 * Carries one command from taking the device and connecting, through its operations, to the last
 * printed line and the exit status. Connection notes and progress go to the error stream, while
 * results go through the prompt to the output stream. What an interrupt does depends on whether a
 * handler is set at that moment.
 */
#include "cli/CliContext.h"

#include "link/Operation.h"
#include "link/Protocol.h"

namespace lyr::cli {

// session_ is built from prompt_, so prompt_ must stay declared before it.
CliContext::CliContext(const DeviceAddress& address, bool progress, std::ostream& out, std::ostream& err,
                       bool errIsTerminal, int deviceWaitMs)
    : address_(address),
      deviceWaitMs_(deviceWaitMs),
      out_(out),
      err_(err),
      prompt_(out, false),
      progress_(err, progress || errIsTerminal),
      session_(prompt_)
{
    session_.setDeviceAddress(address.host, address.port);
    // Taken only by connect(): offline commands leave the device to others.
    session_.useDeviceLock(QStringLiteral("lyrctl"), DeviceOwnership::WhenAsked::Keep);
}

// The holder's name comes from its lock file, cut to a plain name and a number.
bool CliContext::takeDevice()
{
    DeviceOwnership& owner = *session_.deviceOwnership();
    if (owner.tryTake())
        return true;
    // With a wait of 0 the refusal is printed at once, without asking the holder.
    if (deviceWaitMs_ > 0) {
        err_ << "The device is in use by " << owner.holderText().toStdString() << "; asking it to let go ..."
             << std::endl;
        if (run(owner.takeAsking(deviceWaitMs_)))
            return true;
    }
    print(QStringLiteral("The device is in use by %1.").arg(owner.holderText()));
    return false;
}

bool CliContext::connect()
{
    if (!takeDevice())
        return false;
    err_ << "Connecting to " << address_.text().toStdString() << " ..." << std::endl;
    if (run(session_.findConnection()))
        return true;
    print(QString::fromLatin1(text::NoConnection));
    return false;
}

void CliContext::catchInterrupts(InterruptSignal::AfterEnd afterEnd)
{
    interrupt_ = std::make_unique<InterruptSignal>(afterEnd);
    QObject::connect(interrupt_.get(), &InterruptSignal::interrupted, interrupt_.get(), [this] { interrupted(); });
}

void CliContext::interrupted()
{
    // runOperation() sets the handler only while its task runs, so an empty one means no operation
    // is there to react. The flag is not cleared again.
    if (!onInterrupt_) {
        interruptedBetween_ = true;
        return;
    }
    interruptedDuring_ = true;
    onInterrupt_();
}

void CliContext::cancelRunningOperation()
{
    // With no operation running there is nothing to cancel, and the interrupt leaves only its
    // flag.
    if (Operation* running = session_.runningOperation())
        running->requestCancel();
}

bool CliContext::stopsForInterrupt()
{
    if (!interruptedBetween_)
        return false;
    // The progress line is ended first, so that the messages do not land on it.
    progress_.finish();
    err_ << "lyrctl: interrupted, nothing more is sent to the device" << std::endl;
    print(QStringLiteral("Interrupted."));
    return true;
}

int CliContext::finish(const Outcome& outcome)
{
    progress_.finish();
    // A question answered No was printed with its answer already.
    if (!outcome.text.isEmpty() && !outcome.wasDeclined())
        print(outcome.text);
    // A declined question skips the text only; the status still follows success().
    return outcome.success() ? Success : Failed;
}

}  // namespace lyr::cli
