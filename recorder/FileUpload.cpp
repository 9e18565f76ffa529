#include "recorder/FileUpload.h"

#include <QFile>
#include <algorithm>
#include <array>

#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "recorder/RecorderLog.h"
#include "recorder/RecorderTexts.h"
#include "recorder/UploadPackets.h"

namespace lyr::recorder {

namespace {
// The upload maps the NACK table without its fallback; code 2 never reaches it here.
QString RefusalText(int32_t code)
{
    return code == NACK_TX_Queue ? QString() : text::Q(NackText(code));
}
}  // namespace

bool IsUploadName(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= 0 && path.mid(dot) == u".HEX";
}

FileUpload::FileUpload(Session& session, QObject* parent)
    : QObject(parent), session_(session)
{
}

QCoro::Task<Outcome> FileUpload::upload(QString path)
{
    OperationLog log(lcRecorder(), "upload");
    // The device acknowledges every group of packets with a bare status word.
    Operation op(session_, Page::Recorder, Operation::Replies::AcknowledgeLastWrite);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    qCInfo(lcRecorder) << "uploading" << path;
    setProgress(0);
    if (!IsUploadName(path) || !session_.wlanTicked())
        co_return log.end(Outcome::failed(text::Q(lyr::text::NoConnectionOrFile), op.replyCode()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return log.end(
            Outcome::failed(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()), op.replyCode()));
    const int64_t size = file.size();
    if (!UploadSizeAllowed(static_cast<uint64_t>(size)))
        co_return log.end(
            Outcome::failed(QStringLiteral("The file is too large for an upload (2 GiB or more)!"), op.replyCode()));
    qCInfo(lcRecorder) << size << "bytes to send";

    op_ = &op;
    op.setResultText(text::Q(lyr::text::CannotLoad));
    op.startTransfer();
    op.setReplyCode(NO_REPLY);
    setRunning(true);
    op.SendCommand(UploadAnnounce(static_cast<uint32_t>(size)));
    bool finished = false;
    std::array<uint8_t, kUploadDataBytes> data{};
    for (int64_t offset = 0; op.transferActive(); offset += kUploadDataBytes) {
        if (AwaitsAcknowledgement(static_cast<uint32_t>(offset))) {
            co_await op.waitWhile([&op] { return op.replyCode() == NO_REPLY && op.transferActive(); });
            if (op.replyCode() != ACK || !op.transferActive()) {
                op.endTransfer();
                break;
            }
            op.setReplyCode(NO_REPLY);
            qCDebug(lcRecorder) << "acknowledged up to byte" << offset;
        }
        if (offset >= size) {
            op.endTransfer();
            op.setResultText(text::Q(lyr::text::TransferFinished));
            finished = true;
            break;
        }
        setProgress(static_cast<int>(100 * offset / size));
        const auto wanted = static_cast<qint64>(std::min<int64_t>(kUploadDataBytes, size - offset));
        if (file.read(reinterpret_cast<char*>(data.data()), wanted) != wanted) {
            op.abandonExchange();  // the device still waits for the rest of the file
            op.endTransfer();
            op.setResultText(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
            break;
        }
        qCDebug(lcRecorder) << "packet at byte" << offset << "of" << wanted << "bytes";
        op.SendCommand(UploadPacketOf(static_cast<uint32_t>(offset), std::span(data).first(static_cast<size_t>(wanted))));
    }
    const bool cancelled = op.cancelRequested() && !finished;
    if (const QString refusal = RefusalText(op.replyCode()); !cancelled && !refusal.isEmpty())
        op.setResultText(refusal);
    // Nothing the device says after the last packet belongs to this upload.
    op.stopWatchdog();
    op_ = nullptr;
    setRunning(false);
    if (cancelled)
        co_return log.end(Outcome::cancelled(QStringLiteral("Upload cancelled."), op.replyCode()));
    co_return log.end(Outcome::ended(finished, op.resultText(), op.replyCode()));
}

void FileUpload::cancel()
{
    if (op_ && running_) {
        qCInfo(lcRecorder) << "upload cancelled by the user";
        op_->requestCancel();
    }
}

void FileUpload::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

void FileUpload::setProgress(int percent)
{
    progress_ = percent;
    emit progressChanged();
}

}  // namespace lyr::recorder
