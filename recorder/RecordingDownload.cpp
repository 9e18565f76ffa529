#include "recorder/RecordingDownload.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "recorder/CompressionRate.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderCommands.h"
#include "recorder/RecorderTexts.h"
#include "recorder/TargetName.h"

namespace lyr::recorder {

namespace {
constexpr size_t kFlagsAt = 3;        // in the file header
constexpr size_t kUnitsAt = 4;
constexpr size_t kSequenceAt = 2;     // in a data block
constexpr size_t kBlockAt = 4;
constexpr uint64_t kUnitsPerBlock = 16;
constexpr uint64_t kUnitsPerRequest = 256;  // sixteen blocks

Outcome Failed(std::string_view text, int32_t replyCode, Outcome::Show show = Outcome::Show::Information)
{
    return Outcome::failed(text::Q(text), replyCode, show);
}
}  // namespace

RecordingDownload::RecordingDownload(Session& session, ScanPicture& picture, QObject* parent)
    : QObject(parent), session_(session), picture_(picture), locale_(QLocale::system())
{
    headers_ = session_.subscribe(FrameItem::FileHeader, [this](std::span<const uint8_t> item) { return takeHeader(item); });
    blocks_ = session_.subscribe(FrameItem::DataBlock, [this](std::span<const uint8_t> item) { return takeBlock(item); });
}

Outcome RecordingDownload::B_FilesClick(const DownloadChoice& choice)
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    resetState(choice);
    if (auto refusal = prepare(choice))
        return *refusal;
    Outcome outcome = exchange();
    // A failed download leaves nothing behind: its temporary file goes here.
    output_.reset();
    preparedFile_.reset();
    return outcome;
}

void RecordingDownload::resetState(const DownloadChoice& choice)
{
    choice_ = choice;
    preparedFile_.reset();
    output_.reset();
    flags_ = {};
    unitsTotal_ = 0;
    unitsReceived_ = 0;
    itemsHandled_ = 0;
    nextRequestDue_ = false;
    failed_ = false;
    savedFile_.clear();
    shownThousandths_ = -1;
    progress_ = -1;  // shown afresh when the download starts
    locale_ = QLocale::system();
}

// Everything that can end "Copy File" before the request is sent.
std::optional<Outcome> RecordingDownload::prepare(const DownloadChoice& choice)
{
    Session& s = session_;
    s.ResultText = text::Q(text::FileEmpty);
    if (choice.row < 0 || choice.entry.isEmpty())
        return Failed(text::FileEmpty, s.ReplyCode);
    s.ResultText = text::Q(text::CannotWrite);
    if (!s.wlanTicked())
        return Failed(lyr::text::NoConnection, s.ReplyCode);
    if (choice.row > kMaxRow)
        return Outcome::failed(QStringLiteral("Only the first %1 recordings of the list can be copied!").arg(kMaxRow + 1),
                               s.ReplyCode);
    // A picture that is drawn needs no file; should its header say otherwise, the
    // file is prepared then.
    if (DrawsInsteadOfSaving(KindCode(choice.entry), choice.decode))
        return std::nullopt;
    return prepareTarget(FullTargetName(choice.folder, choice.row, choice.entry, choice.decode, choice.sigmf));
}

// The overwrite question, then the temporary file beside the target, which also
// shows that the folder can be written to.
std::optional<Outcome> RecordingDownload::prepareTarget(const QString& target)
{
    if (QFileInfo::exists(target) && !session_.confirmWarning(text::Q(text::OverwriteQuestion)))
        return Outcome::failed(QString(), NO_REPLY, Outcome::Show::Nothing);
    preparedFile_ = DownloadFile::create(target);
    if (!preparedFile_)
        return Failed(text::CannotWrite, NO_REPLY, Outcome::Show::Error);
    return std::nullopt;
}

Outcome RecordingDownload::exchange()
{
    Session& s = session_;
    setProgress(100);
    s.restartWatchdog(timing::DownloadWatchdogMs);
    s.TransferActive = true;
    setRunning(true);
    s.ReplyCode = ACK;
    s.SendCommand(FileRequest(static_cast<uint8_t>(choice_.row)));
    std::optional<Outcome> outcome = handleItems();
    if (!outcome)
        outcome = s.TransferActive ? finish() : Failed(text::NoAnswer, s.ReplyCode);
    s.TransferActive = false;
    s.stopWatchdog();
    setRunning(false);
    return *outcome;
}

// The wait for the header and the blocks. Returns how the download ended, or
// nothing when the recording is complete or the device stopped answering.
std::optional<Outcome> RecordingDownload::handleItems()
{
    Session& s = session_;
    uint64_t itemsSeen = 0;
    while (s.TransferActive) {
        s.waitWhile([&s] { return s.ReplyCode == ACK && s.TransferActive; });
        if (!s.TransferActive)
            return std::nullopt;
        if (s.ReplyCode == ACK_APPLICATION && itemsHandled_ == itemsSeen) {
            // A bare status word 85 is no header or block: the wait goes on, and so
            // does the watchdog.
            s.ReplyCode = ACK;
            continue;
        }
        s.stopWatchdog();
        switch (s.ReplyCode) {
        case NACK_RX_Data: return Failed(text::NoFileToReceive, s.ReplyCode);
        case NACK_RX_Queue: return Failed(text::ReadError, s.ReplyCode);
        case ACK_APPLICATION: break;
        default:
            return Outcome::failed(QStringLiteral("%1 The device answered %2.").arg(text::Q(text::ReadError)).arg(s.ReplyCode),
                                   s.ReplyCode);
        }
        itemsSeen = itemsHandled_;
        if (output_ && !output_->drawsPicture() && !output_->hasFile()) {
            // A "S " entry whose header is not a picture's: it gets a file after all.
            if (auto refusal = prepareTarget(FullTargetName(choice_.folder, choice_.row, choice_.entry, choice_.decode, choice_.sigmf)))
                return refusal;
            output_->begin(std::move(preparedFile_), unitsTotal_);
        }
        if (complete())
            return std::nullopt;
        s.Timer.start();  // with the interval last set
        s.ReplyCode = ACK;
        if (std::exchange(nextRequestDue_, false))
            s.SendCommand({NextRequest});
        if (unitsReceived_ != 0 && output_)
            showCompressionRate();
    }
    return std::nullopt;
}

// The recording is complete: the file takes the target's place, or the picture is done.
Outcome RecordingDownload::finish()
{
    Session& s = session_;
    if (output_->drawsPicture()) {
        s.ResultText = text::Q(text::PictureTransferred);
        return Outcome::succeeded(s.ResultText, s.ReplyCode);
    }
    if (!output_->complete()) {
        s.ResultText = text::Q(text::CannotWrite);
        return Outcome::failed(s.ResultText, s.ReplyCode);
    }
    savedFile_ = output_->target();
    s.ResultText = text::Q(text::FileLoaded);
    emit fileSaved(savedFile_);
    return Outcome::succeeded(s.ResultText, s.ReplyCode);
}

ItemReply RecordingDownload::takeHeader(std::span<const uint8_t> item)
{
    if (!running_ || output_)
        return ItemReply::untouched();
    flags_ = RecordingFlags{item[kFlagsAt]};
    unitsTotal_ = ReadLe32(item, kUnitsAt);
    unitsReceived_ = 0;
    output_.emplace(flags_, OutputChoice{choice_.decode, choice_.swap, choice_.sigmf, choice_.entry}, &picture_);
    if (!output_->drawsPicture() && preparedFile_)
        output_->begin(std::move(preparedFile_), unitsTotal_);
    ++itemsHandled_;
    nextRequestDue_ = true;
    return ItemReply::table();
}

ItemReply RecordingDownload::takeBlock(std::span<const uint8_t> item)
{
    if (!running_ || !output_ || failed_ || complete())
        return ItemReply::untouched();
    ++itemsHandled_;
    const bool inSequence = ReadLe16(item, kSequenceAt) == static_cast<uint16_t>(unitsReceived_);
    failed_ = !inSequence || !output_->store(item.subspan(kBlockAt).first<kBlockBytes>());
    unitsReceived_ += kUnitsPerBlock;
    if (unitsTotal_ > 0)
        setProgress(static_cast<int>(std::min<uint64_t>(100, unitsReceived_ * 100 / unitsTotal_)));
    if (failed_)
        return ItemReply::code(NACK_RX_Queue);
    if (unitsReceived_ % kUnitsPerRequest == 0 && !complete())
        nextRequestDue_ = true;
    return ItemReply::table();
}

void RecordingDownload::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

void RecordingDownload::setProgress(int percent)
{
    if (percent == progress_)
        return;
    progress_ = percent;
    emit progressChanged();
}

// Formatted only when the three decimals shown change: the readout follows every
// block, and most blocks leave it as it is.
void RecordingDownload::showCompressionRate()
{
    const double rate = static_cast<double>(output_->outputBytes()) / (static_cast<double>(unitsReceived_) * 256.0);
    const auto thousandths = std::llround(rate * 1000.0);
    if (thousandths == shownThousandths_)
        return;
    shownThousandths_ = thousandths;
    compression_ = CompressionRateText(output_->outputBytes(), unitsReceived_, locale_);
    emit progressChanged();
}

}  // namespace lyr::recorder
