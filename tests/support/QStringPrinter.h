#pragma once
// Lets GoogleTest show a QString in a failure message as text rather than as the
// bytes of the object. Found by argument-dependent lookup, hence the global namespace.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
