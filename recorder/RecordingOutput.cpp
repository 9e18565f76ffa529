#include "recorder/RecordingOutput.h"

#include "display/ScanPicture.h"
#include "recorder/BlockOutput.h"
#include "recorder/SampleDecoder.h"
#include "recorder/WavHeader.h"

namespace lyr::recorder {

RecordingOutput::RecordingOutput(RecordingFlags flags, bool decode, bool swap, ScanPicture* picture)
    : flags_(flags), decode_(decode), swap_(swap), picture_(picture)
{
}

bool RecordingOutput::drawsPicture() const
{
    return decode_ && flags_.kind() == RecordingKind::Picture;
}

bool RecordingOutput::writesWavHeader() const
{
    return decode_ && flags_.kind() == RecordingKind::Samples;
}

void RecordingOutput::begin(std::unique_ptr<DownloadFile> file, uint64_t unitsTotal)
{
    file_ = std::move(file);
    if (file_ && writesWavHeader())
        file_->append(ProvisionalWavHeader(flags_.rateExponent(), unitsTotal));
}

bool RecordingOutput::store(std::span<const uint8_t, kBlockBytes> block)
{
    if (drawsPicture()) {
        drawColumns(block);
        return true;
    }
    if (!file_)
        return false;
    if (flags_.kind() == RecordingKind::WordText)
        return file_->append(ReversedWords(block));
    if (!decode_) {
        // Counted whether or not the write succeeds.
        outputBytes_ += kBlockBytes;
        return file_->append(block);
    }
    return decodeSamples(block);
}

bool RecordingOutput::decodeSamples(std::span<const uint8_t, kBlockBytes> block)
{
    uint8_t* room = file_->reserve(kMaxDecodedBlockBytes);
    if (!room)
        return false;
    const size_t bytes = DecodeBlock(block, flags_, swap_, std::span<uint8_t, kMaxDecodedBlockBytes>(room, kMaxDecodedBlockBytes));
    file_->advance(bytes);
    outputBytes_ += bytes;
    return true;
}

void RecordingOutput::drawColumns(std::span<const uint8_t, kBlockBytes> block)
{
    if (!picture_)
        return;
    const PictureColumns columns = BlockPictureColumns(block, flags_);
    for (int j = 0; j < kColumnsPerBlock; ++j) {
        // However many blocks come, only columns inside the picture are drawn.
        const int64_t x = pictureColumn_ + j + kPictureBorder;
        if (x < ScanPicture::kWidth)
            picture_->drawColumn(static_cast<int>(x), kPictureBorder, columns[static_cast<size_t>(j)]);
    }
    pictureColumn_ += kColumnsPerBlock;
}

bool RecordingOutput::complete()
{
    if (!file_)
        return false;
    if (writesWavHeader() && !finishWavHeader())
        return false;
    return file_->replaceTarget();
}

bool RecordingOutput::finishWavHeader()
{
    const int rate = flags_.rateExponent();
    if (file_->size() < kWavHeaderBytes)
        return false;
    const uint64_t dataBytes = file_->size() - kWavHeaderBytes;
    if (NeedsRf64(dataBytes))
        return file_->replaceHead(kWavHeaderBytes, FinalRf64Header(rate, dataBytes));
    return file_->overwrite(0, FinalWavHeader(rate, dataBytes));
}

}  // namespace lyr::recorder
