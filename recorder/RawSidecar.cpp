/*
 * Writes and reads the JSON description that lets a raw copy be decoded later. RawSidecarJson and
 * ReadRawSidecar must agree on the key names, the format text and the version. Reading goes from
 * the outside in, from file to size, format, version and then values, so `why` names the first
 * thing that does not fit.
 */
#include "recorder/RawSidecar.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "recorder/JsonNumber.h"
#include "recorder/RecordingFlags.h"
#include "recorder/RegularFile.h"
#include "recorder/WrittenBy.h"

namespace lyr::recorder {

namespace {

constexpr char kFormat[] = "LYR 71/72 raw recording copy";
constexpr int kVersion = 1;
constexpr qint64 kMostBytes = 64 * 1024;  // a sidecar is a few hundred bytes
constexpr double kMostUnits = 4294967295.0;  // UnitsTotal is a 32-bit field

}  // namespace

QString RawSidecarName(const QString& rawCopy)
{
    return rawCopy + QStringLiteral(".json");
}

QByteArray RawSidecarJson(const RawCopyFacts& facts)
{
    // JSON numbers are doubles, which hold a 32-bit unit count exactly.
    const QJsonObject sidecar{
        {QStringLiteral("format"), QLatin1String(kFormat)},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("header_flags"), facts.headerFlags},
        {QStringLiteral("units_total"), static_cast<double>(facts.unitsTotal)},
        {QStringLiteral("block_bytes"), kBlockBytes},
        {QStringLiteral("list_entry"), facts.entry},
        {QStringLiteral("written_by"), WrittenBy()},
    };
    return QJsonDocument(sidecar).toJson(QJsonDocument::Indented);
}

uint64_t RawCopyBytes(uint64_t unitsTotal)
{
    // Rounds up to whole blocks before multiplying: with 16 units to a block, 17 units give 32 /
    // 16 = 2 blocks, 8192 bytes, and 0 units give 0.
    return (unitsTotal + kUnitsPerBlock - 1) / kUnitsPerBlock * kBlockBytes;
}

std::optional<RawCopyFacts> ReadRawSidecar(const QString& path, QString& why)
{
    QFile file(path);
    if (!OpenRegularFile(file, why))
        return std::nullopt;
    if (file.size() > kMostBytes) {
        why = QStringLiteral("it is too large for a raw copy's description");
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMostBytes), &error);
    // Broken JSON or a top-level array gives an empty object here, so the format test below
    // refuses both.
    const QJsonObject sidecar = document.object();
    if (document.isNull() || sidecar.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        why = QStringLiteral("it is not a raw copy's description");
        return std::nullopt;
    }
    // A missing or non-numeric version reads as 0 and is refused as well.
    if (sidecar.value(QStringLiteral("version")).toInt() != kVersion) {
        why = QStringLiteral("it is written in another version of the description");
        return std::nullopt;
    }
    const auto flags = WholeNumber(sidecar.value(QStringLiteral("header_flags")), 255);
    const auto units = WholeNumber(sidecar.value(QStringLiteral("units_total")), kMostUnits);
    if (!flags || !units) {
        why = QStringLiteral("its header_flags or units_total is missing or out of range");
        return std::nullopt;
    }
    // The limit of 255 above makes the narrowing cast lossless. A missing list_entry is no error
    // and leaves the entry empty.
    return RawCopyFacts{static_cast<uint8_t>(*flags), *units,
                        sidecar.value(QStringLiteral("list_entry")).toString()};
}

}  // namespace lyr::recorder
