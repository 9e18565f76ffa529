#pragma once
// Export of the display-copy picture: the 24-bit Windows bitmap (through Qt's image
// writer), and saving to a file that replaces its target only once it is complete.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace lyr {

// The save dialog's settings for the picture: the designed bitmap first, PNG beside
// it (smaller, and what most other programs take).
inline constexpr char kPictureDefaultExtension[] = "*.BMP";
inline constexpr char kPictureFileFilter[] = "Bilddatei *.BMP|*.BMP|PNG picture *.png|*.png";

// A bitmap file: file header, 40-byte information header (96 dpi), no compression, no
// colour table; rows bottom-up, pixels as blue, green, red, each row padded to 4 bytes.
QByteArray BitmapFileBytes(const QImage& image);

// Saves the picture as PNG when the name ends in ".png" (any case) and as a bitmap
// otherwise. On failure the target is left as it was and a message naming the file
// and giving the system's reason is returned for the caller to show.
std::optional<QString> SavePicture(const QImage& image, const QString& path);

}  // namespace lyr
