#pragma once
// lyrctl: runs the window's device operations from the command line. Everything a
// command lists goes to `out`, the operation's end text last; progress and
// diagnostics go to `err`.

#include <QStringList>
#include <iosfwd>

#include "cli/CliContext.h"

namespace lyr::cli {

// args: the arguments after the program name. `endsProcess`: the program ends as soon
// as this returns, so a device command keeps SIGINT blocked to the end and a late
// Ctrl-C cannot kill it after its result was printed; otherwise the signal mask is
// restored.
int RunLyrctl(const QStringList& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false,
              bool endsProcess = false);

}  // namespace lyr::cli
