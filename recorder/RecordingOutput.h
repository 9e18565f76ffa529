#pragma once
// What a download makes of a recording, chosen by its header's flags and by
// "Decompress" and "Swap L/R": decoded samples behind a WAV header, decoded samples
// alone, the blocks as they came, a word file with every word reversed, or a picture
// drawn into the display copy. Every block goes out as it arrives; nothing of the
// recording is kept in memory.

#include <cstdint>
#include <memory>
#include <span>

#include "recorder/DownloadFile.h"
#include "recorder/RecordingFlags.h"

namespace lyr {
class ScanPicture;
}

namespace lyr::recorder {

class RecordingOutput {
public:
    // A decoded picture is drawn into `picture`, which may be null when the caller
    // never decodes pictures; everything else goes to a file.
    RecordingOutput(RecordingFlags flags, bool decode, bool swap, ScanPicture* picture);

    RecordingFlags flags() const { return flags_; }
    bool drawsPicture() const;
    bool hasFile() const { return file_ != nullptr; }
    QString target() const { return file_ ? file_->target() : QString(); }

    // The file the output goes to; writes the provisional WAV header when the output
    // starts with one. A failed write shows when the blocks follow.
    void begin(std::unique_ptr<DownloadFile> file, uint64_t unitsTotal);

    // One block, written or drawn. False when a write failed (or no file was begun).
    bool store(std::span<const uint8_t, kBlockBytes> block);

    // The recording is complete: the WAV header gets its final sizes (in the RF64
    // form only when they do not fit 32 bits), then the file takes the target's place.
    bool complete();

    // Bytes the copy and decode paths produced: the basis of the compression rate.
    uint64_t outputBytes() const { return outputBytes_; }
    QString errorString() const { return file_ ? file_->errorString() : QString(); }

private:
    bool writesWavHeader() const;
    bool decodeSamples(std::span<const uint8_t, kBlockBytes> block);
    void drawColumns(std::span<const uint8_t, kBlockBytes> block);
    bool finishWavHeader();

    RecordingFlags flags_;
    bool decode_;
    bool swap_;
    ScanPicture* picture_;
    std::unique_ptr<DownloadFile> file_;
    uint64_t outputBytes_ = 0;
    int64_t pictureColumn_ = 0;
};

}  // namespace lyr::recorder
