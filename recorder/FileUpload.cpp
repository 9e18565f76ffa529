#include "recorder/FileUpload.h"

#include <QFile>
#include <algorithm>
#include <array>

#include "link/Protocol.h"
#include "link/Session.h"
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

Outcome FileUpload::B_UploadClick(const QString& path)
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    Session& s = session_;
    setProgress(0);
    if (!IsUploadName(path) || !s.wlanTicked())
        return Outcome::failed(text::Q(lyr::text::NoConnectionOrFile), s.ReplyCode);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::failed(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()), s.ReplyCode);
    const int64_t size = file.size();
    if (!UploadSizeAllowed(static_cast<uint64_t>(size)))
        return Outcome::failed(QStringLiteral("The file is too large for an upload (2 GiB or more)!"), s.ReplyCode);

    s.ResultText = text::Q(lyr::text::CannotLoad);
    s.TransferActive = true;
    s.ReplyCode = NO_REPLY;
    setRunning(true);
    s.processPendingMessages();
    s.SendCommand(UploadAnnounce(static_cast<uint32_t>(size)));
    bool finished = false;
    std::array<uint8_t, kUploadDataBytes> data{};
    for (int64_t offset = 0; s.TransferActive; offset += kUploadDataBytes) {
        if (AwaitsAcknowledgement(static_cast<uint32_t>(offset))) {
            s.waitWhile([&s] { return s.ReplyCode == NO_REPLY && s.TransferActive; });
            if (s.ReplyCode != ACK) {
                s.TransferActive = false;
                break;
            }
            s.ReplyCode = NO_REPLY;
        }
        if (offset >= size) {
            s.TransferActive = false;
            s.ResultText = text::Q(lyr::text::TransferFinished);
            finished = true;
            break;
        }
        setProgress(static_cast<int>(100 * offset / size));
        const auto wanted = static_cast<qint64>(std::min<int64_t>(kUploadDataBytes, size - offset));
        if (file.read(reinterpret_cast<char*>(data.data()), wanted) != wanted) {
            s.TransferActive = false;
            s.ResultText = QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString());
            break;
        }
        s.SendCommand(UploadPacketOf(static_cast<uint32_t>(offset), std::span(data).first(static_cast<size_t>(wanted))));
    }
    if (const QString refusal = RefusalText(s.ReplyCode); !refusal.isEmpty())
        s.ResultText = refusal;
    // Nothing the device says after the last packet belongs to this upload.
    s.stopWatchdog();
    setRunning(false);
    return {finished, s.ResultText, s.ReplyCode, Outcome::Show::Information};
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
