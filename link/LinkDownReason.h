#pragma once
// Why the link is down, in words for the status bar: "connection refused", "no answer
// within 1.5 s", "the device closed the connection", ... made from the system's text
// for the last failure ("connect: Connection refused").

#include <QString>

namespace lyr {

QString LinkDownReason(const QString& failure);

}  // namespace lyr
