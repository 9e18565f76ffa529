/*
 * Turns the blocks of one recording into an output whose form is fixed at construction. begin()
 * takes over the file and puts any WAV header in front, store() then handles each block in order
 * of arrival, and complete() finishes headers or side files before the target is replaced. File
 * output runs through either file_ or sigmf_, never both, and sidecar_ exists only for a raw copy.
 * Pictures bypass the files: their blocks go to the ScanPicture, and pictureColumn_ remembers how
 * far the drawing has come.
 */
#include "recorder/RecordingOutput.h"

#include <QByteArray>
#include <vector>

#include "display/ScanPicture.h"
#include "recorder/BlockOutput.h"
#include "recorder/RawSidecar.h"
#include "recorder/RecorderLog.h"
#include "recorder/SigmfMeta.h"
#include "recorder/SigmfWriter.h"
#include "recorder/WavHeader.h"

namespace lyr::recorder {

namespace {

// The span borrows the array's memory and is valid only while the array lives; a temporary passed
// within a call lasts until that call returns.
std::span<const uint8_t> Bytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

}  // namespace

// Switching decoding off outranks everything else, so even a picture or a word file becomes Raw,
// and sigmf matters only for samples. With decoding on and sigmf off, flags 0x40 give Wav and 0x60
// give Samples.
OutputForm OutputFormOf(RecordingFlags flags, bool decode, bool sigmf)
{
    if (!decode)
        return OutputForm::Raw;
    switch (flags.kind()) {
    case RecordingKind::WordText: return OutputForm::Words;
    case RecordingKind::Picture: return OutputForm::Picture;
    case RecordingKind::Samples:
    case RecordingKind::SamplesNoHeader: break;
    }
    if (sigmf)
        return OutputForm::Sigmf;
    return flags.kind() == RecordingKind::Samples ? OutputForm::Wav : OutputForm::Samples;
}

QString OutputExtension(OutputForm form)
{
    switch (form) {
    case OutputForm::Picture: return QStringLiteral(".BMP");
    case OutputForm::Words: return QStringLiteral(".TXT");
    case OutputForm::Raw: return QStringLiteral(".HEX");
    case OutputForm::Sigmf: return QStringLiteral(".sigmf-data");
    case OutputForm::Wav:
    case OutputForm::Samples: break;
    }
    return QStringLiteral(".WAV");
}

// form_ is computed from the member choice_, not from the parameter, which has been moved from by
// then. This relies on choice_ being declared before form_.
RecordingOutput::RecordingOutput(RecordingFlags flags, OutputChoice choice, ScanPicture* picture)
    : flags_(flags), choice_(std::move(choice)), form_(OutputFormOf(flags, choice_.decode, choice_.sigmf)),
      picture_(picture)
{
}

// Defined here because the unique_ptr to SigmfWriter needs the complete type to delete it, and the
// header only declares that class.
RecordingOutput::~RecordingOutput() = default;

QString RecordingOutput::target() const
{
    if (sigmf_)
        return sigmf_->dataName();
    return file_ ? file_->target() : QString();
}

// A reason recorded by this class comes before the one held by the writer or the file.
QString RecordingOutput::errorString() const
{
    if (!error_.isEmpty())
        return error_;
    if (sigmf_)
        return sigmf_->errorString();
    return file_ ? file_->errorString() : QString();
}

void RecordingOutput::begin(std::unique_ptr<DownloadFile> file, uint64_t unitsTotal)
{
    unitsTotal_ = unitsTotal;
    if (!file)
        return;
    qCInfo(lcRecorder) << "writing" << file->target();
    switch (form_) {
    case Form::Sigmf:
        // The writer owns the file from here on, so file_ stays null and the final move below is
        // skipped.
        sigmf_ = std::make_unique<SigmfWriter>(std::move(file), flags_);
        return;
    case Form::Raw:
        // Made now, so that a target that cannot take it stops the download early.
        sidecar_ = DownloadFile::create(RawSidecarName(file->target()), &error_);
        qCInfo(lcRecorder) << "with the sidecar" << RawSidecarName(file->target());
        break;
    case Form::Wav: {
        const int rate = flags_.rateExponent();
        if (MayNeedRf64(rate, unitsTotal)) {
            headerBytes_ = kRf64HeaderBytes;
            file->append(ProvisionalLongHeader(rate, unitsTotal));
        } else {
            headerBytes_ = kWavHeaderBytes;
            file->append(ProvisionalWavHeader(rate, unitsTotal));
        }
        break;
    }
    case Form::Picture:
    case Form::Words:
    case Form::Samples: break;
    }
    file_ = std::move(file);
}

bool RecordingOutput::store(std::span<const uint8_t, kBlockBytes> block)
{
    // Pictures and words leave outputBytes_ alone; only sample decoding and the raw copy of other
    // recordings add to it.
    switch (form_) {
    case Form::Picture:
        drawColumns(block);
        return true;
    case Form::Words: return file_ && file_->append(ReversedWords(block));
    // A sidecar that could not be created in begin() shows here, as a refusal of the first block.
    case Form::Raw:
        if (!sidecar_)
            return false;
        // A word file is turned around whether it is decoded or not.
        if (flags_.kind() == RecordingKind::WordText)
            return file_ && file_->append(ReversedWords(block));
        // Counted whether or not the write succeeds.
        outputBytes_ += kBlockBytes;
        return file_ && file_->append(block);
    case Form::Wav:
    case Form::Samples:
    case Form::Sigmf: return decodeSamples(block);
    }
    return false;
}

bool RecordingOutput::decodeSamples(std::span<const uint8_t, kBlockBytes> block)
{
    if (sigmf_) {
        // Decoded beside the file, then widened into it.
        std::array<uint8_t, kMaxDecodedBlockBytes> frames;
        const size_t bytes = DecodeBlock(block, flags_, choice_.swap, frames);
        outputBytes_ += bytes;
        return sigmf_->append(std::span(frames).first(bytes));
    }
    if (!file_)
        return false;
    // Space for the largest possible result is reserved and the block is decoded straight into it,
    // which saves a copy. advance() then keeps only the bytes the decoder produced, so the unused
    // rest never becomes part of the file.
    uint8_t* room = file_->reserve(kMaxDecodedBlockBytes);
    if (!room)
        return false;
    const size_t bytes = DecodeBlock(block, flags_, choice_.swap, std::span<uint8_t, kMaxDecodedBlockBytes>(room, kMaxDecodedBlockBytes));
    file_->advance(bytes);
    outputBytes_ += bytes;
    return true;
}

void RecordingOutput::drawColumns(std::span<const uint8_t, kBlockBytes> block)
{
    if (!picture_)
        return;
    const PictureColumns columns = BlockPictureColumns(block, flags_);
    // The column is computed in 64 bits and compared with the width before the cast, so a long
    // recording cannot wrap around into a valid column.
    for (int j = 0; j < kColumnsPerBlock; ++j) {
        // However many blocks come, only columns inside the picture are drawn.
        const int64_t x = pictureColumn_ + j + kPictureBorder;
        if (x < ScanPicture::kWidth)
            picture_->drawColumn(static_cast<int>(x), kPictureBorder, columns[static_cast<size_t>(j)]);
    }
    // Advances even when the columns fell outside the picture, so it keeps the position in the
    // recording.
    pictureColumn_ += kColumnsPerBlock;
}

// For a picture the result is false without anything having failed, so a caller needs
// drawsPicture() to tell the cases apart.
bool RecordingOutput::complete()
{
    switch (form_) {
    case Form::Picture: return false;  // nothing to save
    case Form::Sigmf:
        return sigmf_ && sigmf_->complete(DescribeSamples(flags_, choice_.entry, choice_.swap));
    case Form::Raw: return completeRawCopy();
    case Form::Wav:
        // The final sizes go in before the replacement, so a target never receives the provisional
        // header.
        if (!file_ || !finishWavHeader())
            return false;
        break;
    case Form::Words:
    case Form::Samples: break;
    }
    return file_ && file_->replaceTarget();
}

// The header was chosen for the largest output the recording could have, so its
// final sizes always fit where they are: nothing moves.
bool RecordingOutput::finishWavHeader()
{
    const int rate = flags_.rateExponent();
    // The subtraction below is unsigned and would wrap for a file shorter than its header. With
    // the 44-byte header, a file of 4140 bytes holds 4096 bytes of samples.
    if (file_->size() < headerBytes_)
        return false;
    const uint64_t dataBytes = file_->size() - headerBytes_;
    qCInfo(lcRecorder) << dataBytes << "bytes of samples behind a" << headerBytes_ << "byte header";
    if (headerBytes_ == kRf64HeaderBytes)
        return file_->overwrite(0, FinalLongHeader(rate, dataBytes));
    // Only the short header needs this test, because its sizes have 32 bits. Returning false keeps
    // complete() from replacing the target.
    if (NeedsRf64(dataBytes)) {
        error_ = QStringLiteral("the samples outgrew the WAV header their recording's size announced");
        return false;
    }
    return file_->overwrite(0, FinalWavHeader(rate, dataBytes));
}

// The sidecar is written out before the copy takes its place and follows it there.
bool RecordingOutput::completeRawCopy()
{
    if (!file_ || !sidecar_)
        return false;
    // The length is the one announced to begin(), not a count of the blocks stored.
    const RawCopyFacts facts{flags_.value, unitsTotal_, choice_.entry};
    if (!sidecar_->append(Bytes(RawSidecarJson(facts))) || !sidecar_->commit()) {
        error_ = sidecar_->errorString();
        return false;
    }
    // error_ is not set here: errorString() falls through to the file's own reason.
    if (!file_->replaceTarget())
        return false;
    if (!sidecar_->replaceTarget()) {
        error_ = sidecar_->errorString();
        return false;
    }
    return true;
}

}  // namespace lyr::recorder
