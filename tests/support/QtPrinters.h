/*
 * PrintTo overloads stay in the global namespace beside Qt's own types, where GoogleTest finds
 * them by argument-dependent lookup.
 */
#pragma once
// Failing expectations print Qt strings as text, not as arrays of 2-byte objects.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    // The separator comes before each item but the first: a and b print as {"a", "b"}, an empty
    // list as {}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << " x " << size.height();
}

inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.width() << " x " << rect.height() << " at (" << rect.x() << ", " << rect.y() << ')';
}
