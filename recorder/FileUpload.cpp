#include "recorder/FileUpload.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <array>

#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "recorder/RecorderLog.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RegularFile.h"
#include "recorder/UploadPackets.h"

namespace lyr::recorder {

namespace {
// The upload maps the NACK table without its fallback; code 2 never reaches it here.
QString RefusalText(int32_t code)
{
    return code == NACK_TX_Queue ? QString() : text::Q(NackText(code));
}

QString SurplusText(uint64_t answers, uint64_t asked)
{
    return QStringLiteral("Upload failed: the device sent %1 answers to %2 packet groups, so they cannot be matched!")
        .arg(answers)
        .arg(asked);
}

// The device answers each group once. A duplicated acknowledgement that came late can
// stand for the last group's answer, with the real one, perhaps a refusal, still on
// its way: so after the last acknowledgement the upload listens a little longer.
// Empty when nothing more came; else why the upload failed.
QCoro::Task<QString> LateAnswerText(Operation* op, uint64_t asked)
{
    op->stopWatchdog();
    bool settled = false;
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, op, [op, &settled] {
        settled = true;
        op->wake();
    });
    settle.start(timing::ms(timing::UploadSettleMs));
    co_await op->waitWhile(
        [op, asked, &settled] { return !settled && !op->connectionLost() && op->statusWordsHeard() <= asked; });
    if (op->statusWordsHeard() <= asked)
        co_return QString();
    qCInfo(lcRecorder) << op->statusWordsHeard() << "answers to" << asked << "packet groups, the last" << op->replyCode();
    if (const QString refusal = RefusalText(op->replyCode()); op->replyCode() != ACK && !refusal.isEmpty())
        co_return QStringLiteral("Upload failed: the device refused it after its last acknowledgement: %1").arg(refusal);
    co_return SurplusText(op->statusWordsHeard(), asked);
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
    setSent(0, 0, 0);
    if (!IsUploadName(path) || !session_.wlanTicked())
        co_return log.end(Outcome::failed(text::Q(lyr::text::NoConnectionOrFile), op.replyCode()));
    // Checked again here, on the file that is read: the name may have been swapped for
    // a FIFO or a device since the caller looked at it.
    QFile file(path);
    QString why;
    if (!OpenRegularFile(file, why))
        co_return log.end(Outcome::failed(QStringLiteral("Cannot read file %1: %2").arg(path, why), op.replyCode()));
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
    bool unmatched = false;  // more answers than groups
    uint64_t asked = 0;      // groups the device answers, the announcement first
    std::array<uint8_t, kUploadDataBytes> data{};
    for (int64_t offset = 0; op.transferActive(); offset += kUploadDataBytes) {
        if (AwaitsAcknowledgement(static_cast<uint32_t>(offset))) {
            ++asked;
            co_await op.waitWhile([&op] { return op.replyCode() == NO_REPLY && op.transferActive(); });
            if (op.replyCode() != ACK || !op.transferActive()) {
                op.endTransfer();
                break;
            }
            if (op.statusWordsHeard() > asked) {
                op.abandonExchange();  // the device still waits for the rest of the file
                op.endTransfer();
                op.setResultText(SurplusText(op.statusWordsHeard(), asked));
                unmatched = true;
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
        const auto wanted = static_cast<qint64>(std::min<int64_t>(kUploadDataBytes, size - offset));
        setSent(static_cast<uint64_t>(offset), static_cast<uint64_t>(wanted), static_cast<uint64_t>(size));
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
    if (finished) {
        const QString late = co_await LateAnswerText(&op, asked);
        if (!late.isEmpty()) {
            finished = false;
            op.setResultText(late);
        } else {
            // A device that closes right after its last answer has earned its success.
            op.setReplyCode(ACK);
            op.setResultText(text::Q(lyr::text::TransferFinished));
        }
    } else if (const QString refusal = RefusalText(op.replyCode()); !cancelled && !unmatched && !refusal.isEmpty()) {
        op.setResultText(refusal);
    }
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

// The bar shows the share sent before this packet, as designed, so that it ends just
// short of 100; the byte count includes the packet, so the figures end complete.
void FileUpload::setSent(uint64_t offset, uint64_t packetBytes, uint64_t total)
{
    progress_ = total > 0 ? static_cast<int>(100 * offset / total) : 0;
    bytesSent_ = offset + packetBytes;
    bytesTotal_ = total;
    emit progressChanged();
}

}  // namespace lyr::recorder
