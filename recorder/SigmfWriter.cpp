/*
 * Writes decoded frames as a SigMF pair. Each append() widens its frames straight into the data
 * file's buffer and adds the same bytes to a running SHA-512; complete() then puts the digest into
 * the metadata, writes that out and moves the data file and the metadata file into place, in this
 * order. complete() is called once, after the last append(), because it ends the digest.
 */
#include "recorder/SigmfWriter.h"

namespace lyr::recorder {

namespace {

constexpr size_t kCi32FrameBytes = 8;

// A sample of 3 bytes becomes the top 24 bits of 32; one of 4 stays as it is.
void PutWidened(const uint8_t* sample, int bytesPerSample, uint8_t* out)
{
    if (bytesPerSample == 3) {
        // Little-endian, so the new zero byte goes first: 56 34 12 (0x123456) becomes 00 56 34 12
        // (0x12345600). The top byte stays on top, which keeps the sign.
        out[0] = 0;
        out[1] = sample[0];
        out[2] = sample[1];
        out[3] = sample[2];
    } else {
        out[0] = sample[0];
        out[1] = sample[1];
        out[2] = sample[2];
        out[3] = sample[3];
    }
}

}  // namespace

size_t WidenFramesToCi32(std::span<const uint8_t> frames, int bytesPerSample, uint8_t* out)
{
    const auto step = static_cast<size_t>(bytesPerSample);
    // Bytes behind the last whole frame are dropped: 13 bytes of 24-bit samples are two frames of
    // 6, giving 16 bytes out.
    const size_t count = frames.size() / (2 * step);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* frame = frames.data() + i * 2 * step;
        PutWidened(frame, bytesPerSample, out);             // I
        PutWidened(frame + step, bytesPerSample, out + 4);  // Q
        out += kCi32FrameBytes;
    }
    return count * kCi32FrameBytes;
}

// The members are initialised in the order of their declaration: error_ must exist before create()
// may set it, and data_ must hold the file before its target() names the metadata. When create()
// yields nothing, append() and complete() return false.
SigmfWriter::SigmfWriter(std::unique_ptr<DownloadFile> data, RecordingFlags flags)
    : data_(std::move(data)), meta_(DownloadFile::create(SigmfMetaName(data_->target()), &error_)),
      bytesPerSample_(flags.bytesPerSample())
{
}

bool SigmfWriter::append(std::span<const uint8_t> frames)
{
    if (!meta_)
        return false;
    // Must come to what WidenFramesToCi32() writes, as this many bytes are hashed and kept; the
    // division comes first for that reason, so a partial frame counts for nothing.
    const size_t widened = frames.size() / static_cast<size_t>(2 * bytesPerSample_) * kCi32FrameBytes;
    uint8_t* room = data_->reserve(widened);
    if (!room)
        return false;
    WidenFramesToCi32(frames, bytesPerSample_, room);
    digest_.addData(QByteArrayView(room, static_cast<qsizetype>(widened)));
    data_->advance(widened);
    return true;
}

bool SigmfWriter::complete(SigmfDescription description)
{
    if (!meta_)
        return false;
    description.sha512 = QString::fromLatin1(digest_.result().toHex());
    // Both are written out before either takes its place, so a full disk leaves the
    // targets as they were.
    const QByteArray json = SigmfMetaJson(description);
    if (!meta_->append(std::span(reinterpret_cast<const uint8_t*>(json.constData()), static_cast<size_t>(json.size()))) ||
        !meta_->commit()) {
        error_ = meta_->errorString();
        return false;
    }
    if (!data_->replaceTarget())
        return false;
    if (!meta_->replaceTarget()) {
        error_ = meta_->errorString();
        return false;
    }
    return true;
}

}  // namespace lyr::recorder
