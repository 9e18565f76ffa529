#include "recorder/RecordingDownload.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "recorder/CompressionRate.h"
#include "recorder/FolderCopies.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderCommands.h"
#include "recorder/RecorderLog.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingFlags.h"
#include "recorder/SavedRecordings.h"
#include "recorder/TargetName.h"

namespace lyr::recorder {

namespace {
constexpr size_t kFlagsAt = 3;        // in the file header
constexpr size_t kUnitsAt = 4;
constexpr size_t kSequenceAt = 2;     // in a data block
constexpr size_t kBlockAt = 4;
constexpr uint64_t kUnitsPerRequest = 256;  // sixteen blocks

Outcome Failed(std::string_view text, int32_t replyCode, Outcome::Show show = Outcome::Show::Information)
{
    return Outcome::failed(text::Q(text), replyCode, show);
}

const QString kCancelled = QStringLiteral("Download cancelled.");

// A frame that is exactly one recording data block.
bool IsOneDataBlock(std::span<const uint8_t> frame)
{
    return frame.size() == size_t(kDataBlockBytes) && (ReadLe32(frame) & 0xFFFF) == DataBlockFrame;
}
}  // namespace

RecordingDownload::RecordingDownload(Session& session, ScanPicture& picture, QObject* parent)
    : QObject(parent), session_(session), picture_(picture), locale_(QLocale::system())
{
}

QCoro::Task<Outcome> RecordingDownload::download(DownloadChoice choice, const DeviceHold* within)
{
    OperationLog log(lcRecorder(), "download");
    Operation op(session_, Page::Recorder, Operation::Replies::Stream, within);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    qCInfo(lcRecorder) << "row" << choice.row << choice.entry << "into" << choice.folder << "decode" << choice.decode
                       << "swap" << choice.swap << "sigmf" << choice.sigmf;
    resetState(choice);
    const std::optional<Outcome> refusal = co_await prepare(choice, &op);
    if (refusal)
        co_return log.end(*refusal);
    const FrameSubscription headers =
        op.subscribe(FrameItem::FileHeader, [this](std::span<const uint8_t> item) { return takeHeader(item); });
    const FrameSubscription blocks =
        op.subscribe(FrameItem::DataBlock, [this](std::span<const uint8_t> item) { return takeBlock(item); });
    op_ = &op;
    const Outcome outcome = co_await exchange(&op);
    op_ = nullptr;
    // A failed download leaves nothing behind: its temporary file goes here.
    output_.reset();
    preparedFile_.reset();
    co_return log.end(outcome);
}

void RecordingDownload::cancel()
{
    if (op_ && running_) {
        qCInfo(lcRecorder) << "download cancelled by the user";
        op_->requestCancel();
    }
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
    unitsRequested_ = 0;
    sinceWatchdog_.invalidate();
    failed_ = false;
    writeFailed_ = false;
    savedFile_.clear();
    shownThousandths_ = -1;
    progress_ = -1;  // shown afresh when the download starts
    compression_.clear();
    locale_ = QLocale::system();
}

// Everything that can end "Copy File" before the request is sent.
QCoro::Task<std::optional<Outcome>> RecordingDownload::prepare(DownloadChoice choice, Operation* operation)
{
    Operation& op = *operation;
    op.setResultText(text::Q(text::FileEmpty));
    if (choice.row < 0 || choice.entry.isEmpty())
        co_return Failed(text::FileEmpty, op.replyCode());
    op.setResultText(text::Q(text::CannotWrite));
    if (!session_.wlanTicked())
        co_return Failed(lyr::text::NoConnection, op.replyCode());
    if (choice.row > kMaxRow)
        co_return Outcome::failed(
            QStringLiteral("Only the first %1 recordings of the list can be copied!").arg(kMaxRow + 1), op.replyCode());
    // A picture that is drawn needs no file; should its header say otherwise, the
    // file is prepared then.
    const OutputForm expected = ExpectedForm(choice.entry, choice.decode, choice.sigmf);
    if (expected == OutputForm::Picture)
        co_return std::nullopt;
    std::optional<Outcome> refusal = co_await prepareTarget(expected);
    co_return refusal;
}

// The name a file of `form` is designed to have: the extension follows what is
// written, so text or a picture never goes into a WAV or SigMF name.
QString RecordingDownload::designedName(OutputForm form) const
{
    return TargetNameStem(choice_.folder, choice_.row, choice_.entry) + FrequencyDigits(choice_.entry) +
           QStringLiteral("Hz") + OutputExtension(form);
}

// The overwrite question (unless the choice places the file itself), then the
// temporary file beside the target, which also shows that the folder can be written to.
QCoro::Task<std::optional<Outcome>> RecordingDownload::prepareTarget(OutputForm form)
{
    const QString designed = designedName(form);
    const QString target = choice_.place ? choice_.place(designed, form) : designed;
    if (!choice_.place && !choice_.replaceExisting && QFileInfo::exists(target)) {
        const bool replace = co_await session_.confirmWarning(text::Q(text::OverwriteQuestion));
        if (!replace)
            co_return Outcome::declined(text::Q(text::OverwriteQuestion), NO_REPLY);
    }
    QString why;
    preparedFile_ = DownloadFile::create(target, &why);
    preparedForm_ = form;
    if (!preparedFile_) {
        qCInfo(lcRecorder) << "cannot write" << target << ":" << why;
        co_return Outcome::failed(QStringLiteral("%1 %2").arg(text::Q(text::CannotWrite), why), NO_REPLY,
                                  Outcome::Show::Error);
    }
    co_return std::nullopt;
}

QCoro::Task<Outcome> RecordingDownload::exchange(Operation* operation)
{
    Operation& op = *operation;
    setProgress(100);
    op.restartWatchdog(timing::DownloadWatchdogMs);
    op.startTransfer();
    setRunning(true);
    op.setReplyCode(ACK);
    op.SendCommand(FileRequest(static_cast<uint8_t>(choice_.row)));
    std::optional<Outcome> outcome = co_await handleItems(&op);
    if (!outcome) {
        if (op.cancelRequested())
            outcome = Outcome::cancelled(kCancelled, op.replyCode());
        else
            outcome = op.transferActive() ? finish(op) : Failed(text::NoAnswer, op.replyCode());
    }
    // What the device still sends of an unfinished recording is read by no one, and
    // the device, still inside the recording's exchange, starts afresh once this ends.
    if (!outcome->success()) {
        session_.keepRoutingUntilNextWrite(Page::Recorder, Framing::Words);
        if (!complete() && op.replyCode() != NACK_RX_Data)
            op.abandonExchange();
    }
    op.endTransfer();
    op.stopWatchdog();
    setRunning(false);
    co_return *outcome;
}

// The wait for the header and the blocks. Returns how the download ended, or
// nothing when the recording is complete, the device stopped answering or the user
// cancelled.
QCoro::Task<std::optional<Outcome>> RecordingDownload::handleItems(Operation* operation)
{
    Operation& op = *operation;
    uint64_t itemsSeen = 0;
    while (op.transferActive()) {
        co_await op.waitWhile([&op] { return op.replyCode() == ACK && op.transferActive(); });
        if (!op.transferActive())
            co_return std::nullopt;
        if (op.replyCode() == ACK_APPLICATION && itemsHandled_ == itemsSeen) {
            // A bare status word 85 is no header or block: the wait goes on, and so
            // does the watchdog.
            op.setReplyCode(ACK);
            continue;
        }
        switch (op.replyCode()) {
        case NACK_RX_Data: co_return Failed(text::NoFileToReceive, op.replyCode());
        case NACK_RX_Queue: co_return blockFailure(op);
        case ACK_APPLICATION: break;
        default:
            co_return Outcome::failed(
                QStringLiteral("%1 The device answered %2.").arg(text::Q(text::ReadError)).arg(op.replyCode()),
                op.replyCode());
        }
        itemsSeen = itemsHandled_;
        if (output_ && !output_->drawsPicture() && !output_->hasFile()) {
            // A header that says something other than the entry: a "S " entry with
            // samples gets a file after all, and one whose file was made for another
            // form gets a file under its own form's name.
            op.stopWatchdog();  // while the user is asked
            preparedFile_.reset();
            const std::optional<Outcome> refusal = co_await prepareTarget(output_->form());
            if (refusal)
                co_return refusal;
            output_->begin(std::move(preparedFile_), unitsTotal_);
            if (op.cancelRequested())
                co_return std::nullopt;
        }
        if (complete())
            co_return std::nullopt;
        refreshWatchdog(op);
        op.setReplyCode(ACK);
        if (nextRequestDue(op)) {
            unitsRequested_ += kUnitsPerRequest;
            op.SendCommand({NextRequest});
        }
        if (unitsReceived_ != 0 && output_)
            showCompressionRate();
    }
    co_return std::nullopt;
}

// The next sixteen blocks are asked for once the last sixteen are all here: after the
// header, and whenever the blocks received reach a multiple of sixteen. Blocks already
// received but still queued count as here, so the device sends the next ones while
// this side decodes the ones before (the device sees the same order either way).
bool RecordingDownload::nextRequestDue(const Operation& op) const
{
    if (!output_ || failed_ || (unitsTotal_ > 0 && unitsRequested_ >= unitsTotal_))
        return false;
    if (unitsReceived_ >= unitsRequested_)
        return unitsReceived_ % kUnitsPerRequest == 0;
    const uint64_t blocksOwed = (unitsRequested_ - unitsReceived_) / kUnitsPerBlock;
    return session_.framesQueued(op, blocksOwed, IsOneDataBlock) == blocksOwed;
}

// The watchdog runs from the last block received. Restarted with every block, its
// timer would be taken out of and put back into the event loop's timer list sixteen
// thousand times for a 64 MiB recording; restarted every 25 ms at most (an eighth of
// a shorter interval), it still fires within that much of its interval after the
// last block.
void RecordingDownload::refreshWatchdog(Operation& op)
{
    const qint64 refreshMs = std::min(25, op.watchdogIntervalMs() / 8);
    if (op.watchdogActive() && sinceWatchdog_.isValid() && sinceWatchdog_.elapsed() < refreshMs)
        return;
    op.resumeWatchdog();  // with the interval last set
    sinceWatchdog_.start();
}

// A block out of sequence, or one that could not be written (then with the system's
// reason, e.g. a full disk).
Outcome RecordingDownload::blockFailure(Operation& op) const
{
    QString text = text::Q(text::ReadError);
    if (writeFailed_ && output_ && !output_->errorString().isEmpty())
        text += QLatin1Char(' ') + output_->errorString();
    return Outcome::failed(text, op.replyCode());
}

// The recording is complete: the file takes the target's place, or the picture is done.
Outcome RecordingDownload::finish(Operation& op)
{
    if (output_->drawsPicture()) {
        op.setResultText(text::Q(text::PictureTransferred));
        return Outcome::succeeded(op.resultText(), op.replyCode());
    }
    if (!output_->complete()) {
        op.setResultText(text::Q(text::CannotWrite));
        if (!output_->errorString().isEmpty())
            op.setResultText(op.resultText() + QLatin1Char(' ') + output_->errorString());
        return Outcome::failed(op.resultText(), op.replyCode());
    }
    savedFile_ = output_->target();
    recordSaved();
    qCInfo(lcRecorder) << "saved" << savedFile_ << "from" << unitsReceived_ << "units:" << output_->outputBytes()
                       << "bytes";
    op.setResultText(text::Q(text::FileLoaded));
    emit fileSaved(savedFile_);
    return Outcome::succeeded(op.resultText(), op.replyCode());
}

// The folder's record says which recording the file holds. Should it fail, the file
// stays: it then counts as one copied by other means.
void RecordingDownload::recordSaved()
{
    QString why;
    if (!RecordSaved(savedFile_, SavedRecord{choice_.entry, flags_.value, unitsTotal_, output_->form(), 0}, &why))
        qCInfo(lcRecorder) << "the folder's record of" << savedFile_ << "is not written:" << why;
}

ItemReply RecordingDownload::takeHeader(std::span<const uint8_t> item)
{
    if (!running_ || output_)
        return ItemReply::untouched();
    flags_ = RecordingFlags{item[kFlagsAt]};
    unitsTotal_ = ReadLe32(item, kUnitsAt);
    unitsReceived_ = 0;
    qCInfo(lcRecorder) << "header: flags" << Qt::hex << Qt::showbase << int(flags_.value) << Qt::dec
                       << Qt::noshowbase << "and" << unitsTotal_ << "units";
    output_.emplace(flags_, OutputChoice{choice_.decode, choice_.swap, choice_.sigmf, choice_.entry}, &picture_);
    if (!output_->drawsPicture() && preparedFile_ &&
        OutputExtension(preparedForm_) == OutputExtension(output_->form()))
        output_->begin(std::move(preparedFile_), unitsTotal_);
    ++itemsHandled_;
    return ItemReply::table();
}

ItemReply RecordingDownload::takeBlock(std::span<const uint8_t> item)
{
    if (!running_ || !output_ || failed_ || complete())
        return ItemReply::untouched();
    ++itemsHandled_;
    const uint16_t sequence = ReadLe16(item, kSequenceAt);
    qCDebug(lcRecorder) << "block" << sequence << "at unit" << unitsReceived_;
    const bool inSequence = sequence == static_cast<uint16_t>(unitsReceived_);
    writeFailed_ = inSequence && !output_->store(item.subspan(kBlockAt).first<kBlockBytes>());
    failed_ = !inSequence || writeFailed_;
    unitsReceived_ += kUnitsPerBlock;
    if (unitsTotal_ > 0)
        setProgress(static_cast<int>(std::min<uint64_t>(100, unitsReceived_ * 100 / unitsTotal_)));
    if (failed_) {
        if (writeFailed_)
            qCInfo(lcRecorder) << "block not written:" << output_->errorString();
        else
            qCInfo(lcRecorder) << "block" << sequence << "out of sequence at unit" << unitsReceived_ - kUnitsPerBlock;
        return ItemReply::code(NACK_RX_Queue);
    }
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
