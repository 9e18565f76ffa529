/*
 * Turns what is known about a decoded sample recording into the JSON text of its metadata file,
 * and derives that file's name from the data file's. DescribeSamples() fills a SigmfDescription
 * from the header's flags and the list entry, the caller adds the data's digest, and
 * SigmfMetaJson() lays the result out as one global object, one capture and an empty annotation
 * list. Nothing is kept between calls: the description carries everything from one step to the
 * next.
 */
#include "recorder/SigmfMeta.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "recorder/TargetName.h"
#include "recorder/WrittenBy.h"

namespace lyr::recorder {

namespace {

constexpr char kSigmfVersion[] = "1.2.0";
constexpr char kExtension[] = "lyr";
constexpr char kExtensionVersion[] = "1.0.0";
// The one I/Q convention, said where a reader of the pair looks for it.
constexpr char kIqConvention[] =
    "I and Q as in the two-channel WAV file that core:recorder writes of the same recording with the same "
    "\"Swap L/R\" setting (lyr:swapped): I is the WAV's left channel, Q its right.";

// The entry's frequency digits as hertz; nothing when there are none or too many.
std::optional<uint64_t> EntryFrequency(const QString& entry)
{
    const QString digits = FrequencyDigits(entry);
    bool ok = false;
    const qulonglong hertz = digits.toULongLong(&ok);
    if (digits.isEmpty() || !ok)
        return std::nullopt;
    return hertz;
}

QJsonObject Global(const SigmfDescription& d)
{
    // The keys under "lyr:" belong to the extension declared in core:extensions. It is marked
    // optional, so a reader that does not know it can still use the samples. A new "lyr:" key
    // needs no further declaration.
    QJsonObject global{
        {QStringLiteral("core:datatype"), d.datatype},
        {QStringLiteral("core:description"), QLatin1String(kIqConvention)},
        {QStringLiteral("core:sample_rate"), d.sampleRate},
        {QStringLiteral("core:version"), QLatin1String(kSigmfVersion)},
        {QStringLiteral("core:hw"), d.hardware},
        {QStringLiteral("core:recorder"), d.recorder},
        {QStringLiteral("core:extensions"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QLatin1String(kExtension)},
                                {QStringLiteral("version"), QLatin1String(kExtensionVersion)},
                                {QStringLiteral("optional"), true}}}},
        {QStringLiteral("lyr:sample_bits"), d.sourceBits},
        {QStringLiteral("lyr:header_flags"), d.headerFlags},
        {QStringLiteral("lyr:swapped"), d.swapped},
        {QStringLiteral("lyr:list_entry"), d.entry},
    };
    // The digest exists only once all samples are written. A description without one leaves the
    // key out instead of giving an empty digest.
    if (!d.sha512.isEmpty())
        global.insert(QStringLiteral("core:sha512"), d.sha512);
    return global;
}

QJsonObject Capture(const SigmfDescription& d)
{
    QJsonObject capture{{QStringLiteral("core:sample_start"), 0}};
    // A JSON number is a double: exact up to 2^53, far beyond the dozen digits a list
    // entry has room for.
    if (d.frequency)
        capture.insert(QStringLiteral("core:frequency"), static_cast<double>(*d.frequency));
    return capture;
}

}  // namespace

SigmfDescription DescribeSamples(RecordingFlags flags, const QString& entry, bool swapped)
{
    // The datatype keeps its default, ci32_le, whatever the flags say, because the writer widens
    // every sample to 32 bits; sourceBits keeps the device's width. The swap setting is only noted
    // here, no sample is changed by it.
    SigmfDescription d;
    d.sampleRate = flags.sampleRate();
    d.sourceBits = flags.bitsPerSample();
    d.frequency = EntryFrequency(entry);
    d.hardware = QStringLiteral("LYR 71/72");
    d.recorder = WrittenBy();
    d.entry = entry;
    d.headerFlags = flags.value;
    d.swapped = swapped;
    return d;
}

QByteArray SigmfMetaJson(const SigmfDescription& description)
{
    const QJsonObject meta{
        {QStringLiteral("global"), Global(description)},
        {QStringLiteral("captures"), QJsonArray{Capture(description)}},
        {QStringLiteral("annotations"), QJsonArray{}},
    };
    return QJsonDocument(meta).toJson(QJsonDocument::Indented);
}

QString SigmfMetaName(const QString& dataName)
{
    // Only the file name is searched for a dot, so one in a folder's name does no harm:
    // "rec.d/File3" becomes "rec.d/File3.sigmf-meta". A dot in first place does not count as the
    // start of an extension, since the stem would be empty.
    const QFileInfo info(dataName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(stem + QLatin1String(kSigmfMetaSuffix));
}

}  // namespace lyr::recorder
