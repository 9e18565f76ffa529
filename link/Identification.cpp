#include "link/Identification.h"

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/VersionText.h"

namespace lyr {

Identification::Identification(Session& session, QObject* parent)
    : QObject(parent), session_(session)
{
    session_.handlers.versions = [this](uint32_t first, uint32_t second) {
        session_.setVersionText(QString::fromStdString(BuildVersionText(first, second)));
    };
}

void Identification::setResult(bool boot, bool app)
{
    bootActive_ = boot;
    appActive_ = app;
    updateEnabled_ = boot || app;
    emit changed();
}

void Identification::B_SyncClick()
{
    OperationScope scope(session_);
    if (!scope)
        return;
    setResult(false, false);
    if (!session_.wlanTicked())
        return;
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
}

void Identification::Timer3Timer()
{
    session_.Timer3.stop();
    session_.processPendingMessages();
    if (!session_.wlanTicked())
        return;
    if (session_.operationRunning()) {
        // Postponed, not lost: run once the operation that holds the link has ended.
        connect(&session_, &Session::operationEnded, this,
                [this] { session_.Timer3.start(); }, Qt::SingleShotConnection);
        return;
    }
    B_SyncClick();
}

}  // namespace lyr
