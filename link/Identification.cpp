#include "link/Identification.h"

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "link/VersionText.h"

namespace lyr {

Identification::Identification(Session& session, QObject* parent)
    : QObject(parent), session_(session)
{
    versions_ = session_.subscribe(FrameItem::Versions, [this](std::span<const uint8_t> item) {
        session_.setVersionText(QString::fromStdString(BuildVersionText(ReadLe32(item, 0), ReadLe32(item, 4))));
        return ItemReply::table();
    });
    Timer3.setSingleShot(true);
    Timer3.setInterval(timing::ms(timing::AutoSyncDelayMs));
    connect(&session_, &Session::connectionMade, this, [this] { Timer3.start(timing::ms(timing::AutoSyncDelayMs)); });
    connect(&session_, &Session::sendFailed, &Timer3, &QTimer::stop);
    connect(&session_, &Session::closingStarted, &Timer3, &QTimer::stop);
}

void Identification::setResult(bool boot, bool app)
{
    bootActive_ = boot;
    appActive_ = app;
    updateEnabled_ = boot || app;
    emit changed();
}

Outcome Identification::B_SyncClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    setResult(false, false);
    if (!session_.wlanTicked())
        return Outcome::failed(QString::fromLatin1(text::NoConnection), NACK_RX_Time, Outcome::Show::Nothing);
    syncEnabled_ = false;
    emit changed();
    session_.TransferActive = true;
    session_.ReplyCode = NO_REPLY;
    session_.SendCommand({CMD_IDENTIFY});
    session_.waitWhile([this] { return session_.ReplyCode == NO_REPLY && session_.TransferActive; });
    const int32_t reply = session_.ReplyCode;
    if (reply == ACK_FACTORY_IMAGE || reply == ACK_APPLICATION) {
        setResult(reply == ACK_FACTORY_IMAGE, reply == ACK_APPLICATION);
        // The version reply is not waited for: it fills the version text whenever it comes.
        session_.SendCommand({CMD_VERSIONS});
    } else {
        session_.TransferActive = false;
    }
    syncEnabled_ = true;
    emit changed();
    const bool answered = reply == ACK_FACTORY_IMAGE || reply == ACK_APPLICATION;
    QString text;
    if (reply == ACK_FACTORY_IMAGE)
        text = QStringLiteral("Factory Image active");
    else if (reply == ACK_APPLICATION)
        text = QStringLiteral("LYR Software active");
    else if (reply == NACK_RX_Time)
        text = QString::fromLatin1(text::Timeout);
    else
        text = QStringLiteral("Device answered %1 instead of 85 or 90!").arg(reply);
    return {answered, text, reply, Outcome::Show::Nothing};
}

void Identification::Timer3Timer()
{
    Timer3.stop();
    session_.processPendingMessages();
    if (!session_.wlanTicked())
        return;
    if (session_.operationRunning()) {
        // Postponed, not lost: run once the operation that holds the link has ended.
        connect(&session_, &Session::operationEnded, this,
                [this] { Timer3.start(); }, Qt::SingleShotConnection);
        return;
    }
    B_SyncClick();
}

}  // namespace lyr
