#pragma once
// A decoded picture saved into the download folder as a bitmap, the way every other
// download output is: through a temporary file beside the target that is renamed over
// it, so a link at the target's name is replaced, never followed, and the file gets
// the program's usual permissions.

#include <QImage>
#include <QString>
#include <optional>

namespace lyr::recorder {

// Nothing on success; else "Cannot write file to disk!" and the system's reason.
std::optional<QString> SaveFolderPicture(const QImage& image, const QString& path);

}  // namespace lyr::recorder
