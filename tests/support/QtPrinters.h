#pragma once
// Readable failure output for Qt strings: quoted UTF-8, so leading and trailing blanks show.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
