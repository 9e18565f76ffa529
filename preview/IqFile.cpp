/*
 * Reads I/Q recordings in bounded pieces. open() picks a path by the name's ending; that path
 * fills in format, rate and frame count and leaves data_ at the first sample. Only then is the
 * piece buffer sized, because it depends on the frame size. read() refills that buffer, converts
 * it and advances framesRead_ until it meets frames_. The opening steps report failure by
 * returning false, and open() then drops the half-filled object.
 */
#include "preview/IqFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "preview/WavLayout.h"
#include "recorder/RegularFile.h"

namespace lyr::preview {

namespace {

const QString kDataSuffix = QStringLiteral(".sigmf-data");
const QString kMetaSuffix = QStringLiteral(".sigmf-meta");
// Caps the metadata, which is held in memory whole, unlike the samples.
constexpr qint64 kMostMetaBytes = 16 * 1024 * 1024;
constexpr size_t kPieceBytes = 1 << 20;


QString WithoutSuffix(const QString& name, const QString& suffix)
{
    // The caller must have checked the ending, since this cuts by length alone. As that check
    // ignores case, "A.SIGMF-META" gives "A" and so leads to "A.sigmf-data".
    return name.left(name.size() - suffix.size());
}

std::optional<SampleFormat> SigmfFormat(const QString& datatype)
{
    using Type = SampleFormat::Type;
    // Datatype names must match exactly, case included; the bytes are later put together as
    // little-endian.
    if (datatype == u"ci32_le")
        return SampleFormat{Type::Int32};
    if (datatype == u"ci16_le")
        return SampleFormat{Type::Int16};
    if (datatype == u"cf32_le")
        return SampleFormat{Type::Float32};
    return std::nullopt;
}

}  // namespace

std::optional<double> FrequencyFromName(const QString& fileName)
{
    // The number must follow an underscore and end the name but for one extension:
    // "x_7100000Hz.WAV" matches, "x_7100000Hz.tar.gz" does not. Fifteen digits at most stay below
    // 2^53, so the double holds the number exactly.
    static const QRegularExpression kFrequency(QStringLiteral("_(\\d{1,15})Hz(\\.[^.]*)?$"));
    const QRegularExpressionMatch match = kFrequency.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

std::unique_ptr<IqFile> IqFile::open(const QString& name, QString& why)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<IqFile> file(new IqFile);
    bool opened = false;
    if (name.endsWith(kMetaSuffix, Qt::CaseInsensitive))
        opened = file->openSigmf(name, WithoutSuffix(name, kMetaSuffix) + kDataSuffix, why);
    else if (name.endsWith(kDataSuffix, Qt::CaseInsensitive))
        opened = file->openSigmf(WithoutSuffix(name, kDataSuffix) + kMetaSuffix, name, why);
    else
        opened = file->openWav(name, why);
    if (!opened)
        return nullptr;
    // Rounded down to whole frames so that no frame straddles two pieces: with 6-byte frames,
    // 1048576 bytes become 1048572.
    file->bytes_.resize(kPieceBytes - kPieceBytes % static_cast<size_t>(file->format_.frameBytes()));
    return file;
}

bool IqFile::openData(const QString& name, QString& why)
{
    dataName_ = name;
    data_.setFileName(name);
    if (recorder::OpenRegularFile(data_, why))
        return true;
    // Passing both strings in one arg() call keeps a "%2" inside the file name from being taken
    // for a placeholder.
    why = QStringLiteral("cannot read %1: %2").arg(name, why);
    return false;
}

bool IqFile::takeSampleRate(double rate, const QString& source, QString& why)
{
    // Written as a test for being inside the range, so that NaN is refused too.
    if (rate >= kLowestSampleRate && rate <= kHighestSampleRate) {
        sampleRate_ = rate;
        return true;
    }
    why = QStringLiteral("%1: a sample rate of %2 cannot be shown (from %3 to %4 samples a second can)")
              .arg(source, QString::number(rate, 'g', 6), QString::number(kLowestSampleRate, 'g'),
                   QString::number(kHighestSampleRate, 'g'));
    return false;
}

void IqFile::takeCentre(double frequency)
{
    if (std::abs(frequency) <= kLargestCentre) {
        centre_ = frequency;
        return;
    }
    notes_ << QStringLiteral("a centre frequency of %1 Hz is out of range (at most %2 Hz either way): "
                             "the axis shows offsets from the centre")
                  .arg(frequency, 0, 'g', 6)
                  .arg(kLargestCentre, 0, 'g');
}

bool IqFile::openWav(const QString& name, QString& why)
{
    if (!openData(name, why))
        return false;
    std::vector<uint8_t> head(kWavHeadBytes);
    const qint64 got = data_.read(reinterpret_cast<char*>(head.data()), static_cast<qint64>(head.size()));
    std::string problem;
    // A failed read returns -1, which becomes an empty head here instead of a huge span length. A
    // file shorter than the buffer passes just the bytes it has.
    const auto layout = ParseWavHead(std::span(head).first(static_cast<size_t>(std::max<qint64>(got, 0))),
                                     static_cast<uint64_t>(data_.size()), problem);
    if (!layout) {
        why = QStringLiteral("%1 cannot be shown: %2").arg(name, QString::fromStdString(problem));
        return false;
    }
    if (!takeSampleRate(layout->sampleRate, name, why))
        return false;
    // Every depth but 24 is taken as 32 bits, so this relies on ParseWavHead letting no other
    // depth through.
    format_ = {layout->bitsPerSample == 24 ? SampleFormat::Type::Int24 : SampleFormat::Type::Int32};
    if (const auto frequency = FrequencyFromName(name))
        takeCentre(*frequency);
    // The division drops an incomplete last frame: 20 bytes of 6-byte frames count as 3.
    frames_ = layout->dataBytes / static_cast<uint64_t>(format_.frameBytes());
    if (layout->announcedBytes > 0) {
        notes_ << QStringLiteral("its header announces %1 bytes of samples but the file holds %2: "
                                 "the picture shows those")
                      .arg(layout->announcedBytes)
                      .arg(layout->dataBytes);
    }
    // Reading the head moved the file position, so it has to be set to the first sample before
    // read() is used.
    return data_.seek(static_cast<qint64>(layout->dataOffset));
}

bool IqFile::openSigmf(const QString& metaName, const QString& dataName, QString& why)
{
    QFile meta(metaName);
    if (!recorder::OpenRegularFile(meta, why)) {
        why = QStringLiteral("cannot read %1: %2").arg(metaName, why);
        return false;
    }
    if (meta.size() > kMostMetaBytes) {
        why = QStringLiteral("%1 is too large for SigMF metadata").arg(metaName);
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(meta.read(kMostMetaBytes), &error);
    // After a parse error the document is null and these lookups give empty values, so they can
    // come before the checks below.
    const QJsonObject global = document.object().value(QStringLiteral("global")).toObject();
    const QString datatype = global.value(QStringLiteral("core:datatype")).toString();
    const auto format = SigmfFormat(datatype);
    const double rate = global.value(QStringLiteral("core:sample_rate")).toDouble();
    if (document.isNull() || global.isEmpty()) {
        why = QStringLiteral("%1 is not SigMF metadata: %2").arg(metaName, error.errorString());
        return false;
    }
    if (!format) {
        why = QStringLiteral("%1: samples of type '%2' cannot be shown (ci32_le, ci16_le and cf32_le can)")
                  .arg(metaName, datatype);
        return false;
    }
    // A missing channel count is taken as one.
    if (global.value(QStringLiteral("core:num_channels")).toInt(1) != 1) {
        why = QStringLiteral("%1: only recordings of one channel can be shown").arg(metaName);
        return false;
    }
    if (!global.value(QStringLiteral("core:sample_rate")).isDouble()) {
        why = QStringLiteral("%1 gives no sample rate").arg(metaName);
        return false;
    }
    if (!takeSampleRate(rate, metaName, why) || !openData(dataName, why))
        return false;
    format_ = *format;
    // Only the first capture counts. If any step of this path is missing, the result is not a
    // number and the centre stays unknown.
    const QJsonValue frequency =
        document.object().value(QStringLiteral("captures")).toArray().first().toObject().value(QStringLiteral("core:frequency"));
    if (frequency.isDouble())
        takeCentre(frequency.toDouble());
    // The data file has no header, so its whole size counts as samples and reading starts at byte
    // 0.
    frames_ = static_cast<uint64_t>(data_.size()) / static_cast<uint64_t>(format_.frameBytes());
    return true;
}

size_t IqFile::read(std::span<std::complex<float>> out)
{
    const uint64_t left = frames_ - framesRead_;
    // The least of the frames left, the room in `out` and the buffer's capacity. The minimum is
    // taken in 64 bits before narrowing, and framesRead_ never passes frames_, so `left` cannot
    // wrap.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(
        {left, out.size(), bytes_.size() / static_cast<size_t>(format_.frameBytes())}));
    if (wanted == 0)
        return 0;
    const auto bytes = static_cast<qint64>(wanted) * format_.frameBytes();
    qint64 got = 0;
    // One read may return fewer bytes than asked for, so it is repeated until the piece is full or
    // nothing more comes.
    while (got < bytes) {
        const qint64 piece = data_.read(reinterpret_cast<char*>(bytes_.data()) + got, bytes - got);
        if (piece <= 0)
            break;
        got += piece;
    }
    // The frames that did arrive are still converted and returned. Lowering frames_ below makes
    // later calls return 0 and also corrects what frames() and dataBytes() report.
    if (got < bytes) {
        error_ = data_.error() != QFileDevice::NoError ? data_.errorString()
                                                       : QStringLiteral("%1 ended early").arg(dataName_);
    }
    const size_t frames = ConvertFrames(format_, std::span(bytes_).first(static_cast<size_t>(got)), out);
    framesRead_ += frames;
    if (got < bytes)
        frames_ = framesRead_;  // nothing more is read
    return frames;
}

}  // namespace lyr::preview
