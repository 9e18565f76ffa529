#pragma once
// Firmware files for transfer tests: contents that never hold 0xFF, so padding cannot
// pass for file data, written under a temporary folder with the name a test needs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace lyr::test {

inline std::vector<uint8_t> FirmwareBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
    return bytes;
}

// Returns the full path, or an empty string when the file could not be written.
inline QString WriteFirmwareFile(const QString& folder, const QString& name, const std::vector<uint8_t>& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const auto written = file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return written == static_cast<qint64>(bytes.size()) ? path : QString();
}

}  // namespace lyr::test
