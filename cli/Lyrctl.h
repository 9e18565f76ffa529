#pragma once
// lyrctl: runs the window's device operations from the command line. Everything a
// command lists goes to `out`, the operation's end text last; progress and
// diagnostics go to `err`.

#include <QStringList>
#include <iosfwd>

#include "cli/CliContext.h"

namespace lyr::cli {

// args: the arguments after the program name.
int RunLyrctl(const QStringList& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

}  // namespace lyr::cli
