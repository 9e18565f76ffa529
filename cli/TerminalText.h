#pragma once
// Text from the device or from a file, made safe to print on a terminal: control
// characters would end a line early, forge a field separator or drive the terminal
// (clear the screen, set its title). They are printed as escapes instead, so one
// record stays one line and its fields are separated by lyrctl's own tabs only.

#include <QString>
#include <QStringView>

namespace lyr::cli {

// "\n", "\t", "\r" and "\\" for a newline, a tab, a carriage return and a backslash;
// "\xHH" for any other control character (C0, DEL and C1); "\uHHHH" (or "\UHHHHHHHH"
// beyond the basic plane) for format characters such as the bidirectional
// overrides, line and paragraph separators and lone surrogates. Everything else,
// Unicode text included, stays as it is.
QString TerminalText(QStringView text);

}  // namespace lyr::cli
