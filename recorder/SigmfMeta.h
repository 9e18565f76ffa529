#pragma once
// The metadata file of a SigMF recording (NAME.sigmf-meta, JSON, SigMF 1.2): one
// global object, one capture from sample 0, no annotations. core:description says
// which WAV channel I and Q are.
//
// The device's samples are widened to 32 bits (ci32_le), so the width they had is
// kept in this program's own namespace "lyr", declared in core:extensions, along
// with the list entry the recording came from. The list entry holds a time of day
// but no date, so no core:datetime is written from it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "recorder/RecordingFlags.h"

namespace lyr::recorder {

inline constexpr char kSigmfDataSuffix[] = ".sigmf-data";
inline constexpr char kSigmfMetaSuffix[] = ".sigmf-meta";

struct SigmfDescription {
    QString datatype = QStringLiteral("ci32_le");
    double sampleRate = 0;
    int sourceBits = 0;                 // the device's sample width before widening
    std::optional<uint64_t> frequency;  // Hz, the capture's centre
    QString hardware;
    QString recorder;                   // program name and version
    QString sha512;                     // of the data file, lower-case hex
    QString entry;                      // the list entry, as the device sent it
    uint8_t headerFlags = 0;
    bool swapped = false;               // "Swap L/R": the spectrum is inverted
};

// What the header's flags and the list entry say about a decoded sample recording;
// the digest is filled in once the data is written.
SigmfDescription DescribeSamples(RecordingFlags flags, const QString& entry, bool swapped);

// The metadata as JSON text.
QByteArray SigmfMetaJson(const SigmfDescription& description);

// NAME.sigmf-meta for a data file NAME.sigmf-data (or any NAME.EXT).
QString SigmfMetaName(const QString& dataName);

}  // namespace lyr::recorder
