#pragma once
// What a download makes of a recording, chosen by its header's flags and by
// "Decompress", "Swap L/R" and "SigMF": decoded samples behind a WAV header, decoded
// samples alone, decoded samples as a SigMF recording, the blocks as they came (with
// a sidecar that says how to decode them), a word file with every word reversed, or
// a picture drawn into the display copy. Every block goes out as it arrives; nothing
// of the recording is kept in memory, and nothing is copied at the end.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>

#include "recorder/DownloadFile.h"
#include "recorder/RecordingFlags.h"
#include "recorder/SampleDecoder.h"

namespace lyr {
class ScanPicture;
}

namespace lyr::recorder {

class SigmfWriter;

// What a download writes, from the header's flags and the user's choice.
enum class OutputForm {
    Picture,   // drawn into the display copy
    Words,     // each word reversed
    Raw,       // the blocks as received (a word file's reversed), and a sidecar
    Wav,       // WAV header and decoded samples
    Samples,   // decoded samples without a header
    Sigmf,     // decoded samples as ci32_le, and SigMF metadata
};

OutputForm OutputFormOf(RecordingFlags flags, bool decode, bool sigmf);
// The extension of a file of that form: ".BMP" for a picture saved after drawing,
// ".TXT", ".HEX", ".WAV" (samples with or without a header), ".sigmf-data".
QString OutputExtension(OutputForm form);

// What the user chose for a download, besides what its header says.
struct OutputChoice {
    bool decode = true;  // "Decompress"
    bool swap = false;   // "Swap L/R (Invert Spectrum)"
    bool sigmf = false;  // decoded samples as a SigMF recording instead of WAV
    QString entry;       // the list entry: described in SigMF metadata and in a raw copy's sidecar
};

class RecordingOutput {
public:
    // A decoded picture is drawn into `picture`, which may be null when the caller
    // never decodes pictures; everything else goes to a file.
    RecordingOutput(RecordingFlags flags, OutputChoice choice, ScanPicture* picture);
    ~RecordingOutput();
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    RecordingFlags flags() const { return flags_; }
    OutputForm form() const { return form_; }
    bool drawsPicture() const { return form_ == Form::Picture; }
    bool hasFile() const { return file_ != nullptr || sigmf_ != nullptr; }
    // The file the output goes to (for SigMF, NAME.sigmf-data).
    QString target() const;

    // The file the output goes to, for a recording of `unitsTotal` units. Writes the
    // provisional WAV header when the output starts with one: the 44-byte form, or
    // the 80-byte form that can become RF64 in place when the samples might outgrow
    // 32-bit sizes. A failed write shows when the blocks follow.
    void begin(std::unique_ptr<DownloadFile> file, uint64_t unitsTotal);

    // One block, written or drawn. False when a write failed (or no file was begun).
    bool store(std::span<const uint8_t, kBlockBytes> block);

    // The recording is complete: the WAV header gets its final sizes, SigMF metadata
    // or a raw copy's sidecar is written, then the files take their targets' places.
    bool complete();

    // Bytes the copy and decode paths produced: the basis of the compression rate.
    // For SigMF these are the decoder's bytes, before widening, so the rate reads
    // the same whatever the output.
    uint64_t outputBytes() const { return outputBytes_; }
    // The system's reason for the last failed write.
    QString errorString() const;

private:
    using Form = OutputForm;
    bool decodeSamples(std::span<const uint8_t, kBlockBytes> block);
    void drawColumns(std::span<const uint8_t, kBlockBytes> block);
    bool finishWavHeader();
    bool completeRawCopy();

    RecordingFlags flags_;
    OutputChoice choice_;
    Form form_;
    ScanPicture* picture_;
    std::unique_ptr<DownloadFile> file_;
    std::unique_ptr<SigmfWriter> sigmf_;
    std::unique_ptr<DownloadFile> sidecar_;
    uint64_t unitsTotal_ = 0;
    size_t headerBytes_ = 0;  // of the WAV header written in front, 0 for none
    uint64_t outputBytes_ = 0;
    int64_t pictureColumn_ = 0;
    QString error_;
};

}  // namespace lyr::recorder
