#include "cli/CliContext.h"

#include "link/Protocol.h"

namespace lyr::cli {

CliContext::CliContext(const DeviceAddress& address, bool progress, std::ostream& out, std::ostream& err,
                       bool errIsTerminal)
    : address_(address),
      out_(out),
      err_(err),
      prompt_(out, false),
      progress_(err, progress || errIsTerminal),
      session_(prompt_)
{
    session_.setDeviceAddress(address.host, address.port);
}

bool CliContext::connect()
{
    err_ << "Connecting to " << address_.text().toStdString() << " ..." << std::endl;
    if (run(session_.findConnection()))
        return true;
    print(QString::fromLatin1(text::NoConnection));
    return false;
}

int CliContext::finish(const Outcome& outcome)
{
    progress_.finish();
    // A question answered No was printed with its answer already.
    if (!outcome.text.isEmpty() && !outcome.wasDeclined())
        print(outcome.text);
    return outcome.success() ? Success : Failed;
}

}  // namespace lyr::cli
