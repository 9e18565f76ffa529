#pragma once
// Opens an input file for reading only when it is a regular file. A FIFO would block
// the open or the reads, a device such as /dev/zero never ends, and a folder has no
// bytes: each is refused with a reason instead. The check is made on the opened
// file, so a name that changes in between cannot slip through.

#include <QFile>
#include <QString>

namespace lyr::recorder {

// Opens `file` (its name set) read-only; false with the reason in `why` otherwise.
// The open file is one of a descriptor: fileName() is empty from then on.
bool OpenRegularFile(QFile& file, QString& why);

}  // namespace lyr::recorder
