#pragma once
// Decoded samples written as a SigMF recording: NAME.sigmf-data holds interleaved
// complex 32-bit little-endian samples (ci32_le), I then Q; NAME.sigmf-meta
// describes them. Both are temporary files until complete() puts them in place
// together, so a failed download leaves neither.
//
// A frame keeps its order: I is its first sample (a WAV's left channel), Q its second,
// so the pair holds the same complex samples as the WAV of the same recording with the
// same "Swap L/R". 24-bit samples are widened by shifting them left 8 bits. The data
// file's SHA-512 is taken as the samples go out.

#include <QCryptographicHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>

#include "recorder/DownloadFile.h"
#include "recorder/RecordingFlags.h"
#include "recorder/SigmfMeta.h"

namespace lyr::recorder {

// Turns decoded frames of `bytesPerSample` (3 or 4) per channel into ci32_le
// samples, I before Q, in `out` (room for 8 bytes a frame). Returns the bytes written.
size_t WidenFramesToCi32(std::span<const uint8_t> frames, int bytesPerSample, uint8_t* out);

class SigmfWriter {
public:
    // `data` is the temporary file of NAME.sigmf-data; the metadata's own temporary
    // file is made beside it at once, so a target that cannot take it (a folder of
    // that name) stops the recording at its first block.
    SigmfWriter(std::unique_ptr<DownloadFile> data, RecordingFlags flags);

    // Decoded frames as the decoder wrote them. False when a write failed.
    bool append(std::span<const uint8_t> frames);

    // Writes the metadata (with the data's digest) and puts both files in place.
    bool complete(SigmfDescription description);

    QString dataName() const { return data_->target(); }
    QString errorString() const { return error_.isEmpty() ? data_->errorString() : error_; }

private:
    QString error_;  // first: making the metadata's file may already set it
    std::unique_ptr<DownloadFile> data_;
    std::unique_ptr<DownloadFile> meta_;
    int bytesPerSample_;
    QCryptographicHash digest_{QCryptographicHash::Sha512};
};

}  // namespace lyr::recorder
