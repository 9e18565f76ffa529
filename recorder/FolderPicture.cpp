/*
 * Turns an image into bitmap bytes and writes them through a DownloadFile, which takes the
 * target's place only after the append succeeded.
 */
#include "recorder/FolderPicture.h"

#include "display/PictureFile.h"
#include "recorder/DownloadFile.h"
#include "recorder/RecorderTexts.h"

namespace lyr::recorder {

std::optional<QString> SaveFolderPicture(const QImage& image, const QString& path)
{
    const QByteArray bytes = BitmapFileBytes(image);
    QString why;
    const auto file = DownloadFile::create(path, &why);
    if (file && file->append({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())}) &&
        file->replaceTarget())
        return std::nullopt;
    // Without a file, `why` already holds the reason from create(); otherwise the file knows which
    // step failed.
    if (file)
        why = file->errorString();
    return QStringLiteral("%1 %2").arg(text::Q(text::CannotWrite), why);
}

}  // namespace lyr::recorder
