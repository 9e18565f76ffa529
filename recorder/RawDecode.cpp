#include "recorder/RawDecode.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <memory>
#include <span>

#include "recorder/DownloadFile.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingFlags.h"
#include "recorder/RecordingOutput.h"
#include "recorder/RegularFile.h"

namespace lyr::recorder {

namespace {


QString CannotWrite(const QString& reason)
{
    return QStringLiteral("%1 %2").arg(text::Q(text::CannotWrite), reason);
}

// The raw copy opened for reading, refused unless it is a regular file of whole blocks.
bool OpenRawCopy(const QString& rawCopy, QFile& in, QString& why)
{
    in.setFileName(rawCopy);
    if (!OpenRegularFile(in, why)) {
        why = QStringLiteral("Cannot read file %1: %2").arg(rawCopy, why);
        return false;
    }
    if (in.size() % kBlockBytes != 0) {
        why = QStringLiteral("%1 is not a raw download: its size is not a multiple of %2 bytes.")
                  .arg(rawCopy)
                  .arg(kBlockBytes);
        return false;
    }
    return true;
}

std::optional<RawCopyFacts> FactsFromSidecar(const QString& rawCopy, qint64 copyBytes, QString& why)
{
    const QString sidecar = RawSidecarName(rawCopy);
    QString reason;
    auto facts = ReadRawSidecar(sidecar, reason);
    if (!facts) {
        why = QStringLiteral("Cannot use %1: %2").arg(sidecar, reason);
        return std::nullopt;
    }
    if (RawCopyBytes(facts->unitsTotal) != static_cast<uint64_t>(copyBytes)) {
        why = QStringLiteral("%1 describes a copy of %2 bytes, but %3 has %4: it belongs to another file.")
                  .arg(sidecar)
                  .arg(RawCopyBytes(facts->unitsTotal))
                  .arg(rawCopy)
                  .arg(copyBytes);
        return std::nullopt;
    }
    if (const QString refusal = OfflineDecodeRefusal(facts->headerFlags, QStringLiteral("the header flags in ") + sidecar);
        !refusal.isEmpty()) {
        why = refusal;
        return std::nullopt;
    }
    return facts;
}

// What the blocks of a raw copy become: decoded samples through the download's own
// output, or, for a word file, the blocks as they are. Its file takes the target's
// place only on complete().
class DecodedCopy {
public:
    DecodedCopy(const RawCopyFacts& facts, bool swap, std::unique_ptr<DownloadFile> file)
        : output_(RecordingFlags{facts.headerFlags}, {true, swap, false, facts.entry}, nullptr)
    {
        if (RecordingFlags{facts.headerFlags}.kind() == RecordingKind::WordText)
            text_ = std::move(file);
        else
            output_.begin(std::move(file), facts.unitsTotal);
    }

    bool store(std::span<const uint8_t, kBlockBytes> block)
    {
        return text_ ? text_->append(block) : output_.store(block);
    }
    bool complete() { return text_ ? text_->replaceTarget() : output_.complete(); }
    QString errorString() const { return text_ ? text_->errorString() : output_.errorString(); }

private:
    RecordingOutput output_;
    // A word file's copy: its words were turned around when it was downloaded, so it
    // already holds the text a decoded download writes.
    std::unique_ptr<DownloadFile> text_;
};

}  // namespace

QString OfflineDecodeRefusal(uint8_t flags, const QString& what)
{
    switch (RecordingFlags{flags}.kind()) {
    case RecordingKind::Picture:
        return what + QStringLiteral(" are a picture's: a decoded picture is drawn, not written to a file");
    case RecordingKind::WordText:
    case RecordingKind::Samples:
    case RecordingKind::SamplesNoHeader: break;
    }
    return {};
}

std::optional<RawCopyFacts> InspectRawCopy(const QString& rawCopy, std::optional<uint8_t> flags, QString& why)
{
    QFile in;
    if (!OpenRawCopy(rawCopy, in, why))
        return std::nullopt;
    if (flags) {
        // Given by hand: the copy's own length is all there is to go by.
        const QString refusal = OfflineDecodeRefusal(*flags, QStringLiteral("flags %1").arg(*flags));
        if (!refusal.isEmpty()) {
            why = refusal;
            return std::nullopt;
        }
        return RawCopyFacts{*flags, static_cast<uint64_t>(in.size()) / kBlockBytes * kUnitsPerBlock, QString()};
    }
    return FactsFromSidecar(rawCopy, in.size(), why);
}

RawDecodeResult DecodeRawCopy(const QString& rawCopy, const RawCopyFacts& facts, const QString& target, bool swap,
                              const DecodeProgress& progress)
{
    RawDecodeResult result;
    QFile in;
    if (!OpenRawCopy(rawCopy, in, result.error))
        return result;
    // Only the blocks the copy had when it was inspected: one that changed meanwhile,
    // or grows now, cannot make the decode read something else.
    const uint64_t bytes = RawCopyBytes(facts.unitsTotal);
    if (static_cast<uint64_t>(in.size()) != bytes) {
        result.error = QStringLiteral("%1 changed while it was being decoded.").arg(rawCopy);
        return result;
    }
    QString why;
    auto file = DownloadFile::create(QFileInfo(target).absoluteFilePath(), &why);
    if (!file) {
        result.error = CannotWrite(why);
        return result;
    }
    DecodedCopy output(facts, swap, std::move(file));
    const uint64_t blocks = bytes / kBlockBytes;
    std::array<uint8_t, kBlockBytes> block{};
    int shownPercent = -1;
    for (uint64_t stored = 0; stored < blocks; ++stored) {
        if (in.read(reinterpret_cast<char*>(block.data()), kBlockBytes) != kBlockBytes) {
            result.error = QStringLiteral("Cannot read file %1: %2").arg(rawCopy, in.errorString());
            return result;
        }
        if (!output.store(block)) {
            result.error = CannotWrite(output.errorString());
            return result;
        }
        const int percent = static_cast<int>((stored + 1) * 100 / blocks);
        if (progress && percent != shownPercent) {
            shownPercent = percent;
            if (!progress(percent)) {
                result.cancelled = true;
                return result;  // the temporary file goes with the output
            }
        }
    }
    if (!output.complete()) {
        result.error = CannotWrite(output.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace lyr::recorder
