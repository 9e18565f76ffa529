#include "link/Identification.h"

#include "link/DetachedTask.h"
#include "link/Operation.h"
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
        versionsArrived_ = true;
        return ItemReply::table();
    });
}

void Identification::setResult(bool boot, bool app)
{
    bootActive_ = boot;
    appActive_ = app;
    updateEnabled_ = boot || app;
    emit changed();
}

QCoro::Task<Outcome> Identification::identify()
{
    Operation op(session_, Page::Update);
    if (!op)
        co_return Outcome::refused();
    co_await op.linkSettled();
    // A device that does not answer is not reconnected for: the automatic run after a
    // reconnect would repeat without end.
    op.endsWithDeviceReady();
    setResult(false, false);
    if (!session_.wlanTicked())
        co_return Outcome::failed(QString::fromLatin1(text::NoConnection), NACK_RX_Time, Outcome::Show::Nothing);
    syncEnabled_ = false;
    emit changed();
    op.startTransfer();
    op.setReplyCode(NO_REPLY);
    op.SendCommand({CMD_IDENTIFY});
    co_await op.waitWhile([&op] { return op.replyCode() == NO_REPLY && op.transferActive(); });
    const int32_t reply = op.replyCode();
    const bool answered = reply == ACK_FACTORY_IMAGE || reply == ACK_APPLICATION;
    if (answered) {
        setResult(reply == ACK_FACTORY_IMAGE, reply == ACK_APPLICATION);
        // The version reply belongs to this exchange: the device is held until it
        // comes, so that it never answers the next operation's first request. A
        // device that does not send it still counts as identified.
        versionsArrived_ = false;
        op.SendCommand({CMD_VERSIONS});
        op.restartWatchdog(timing::VersionReplyWaitMs);
        co_await op.waitWhile([this, &op] { return !versionsArrived_ && op.transferActive(); });
        if (!versionsArrived_) {
            // Should it come after all, it is still read by this page's rules.
            session_.keepRoutingUntilNextWrite(Page::Update, Framing::Words, FrameItem::Versions,
                                               timing::ms(timing::VersionReplyWaitMs));
        }
    }
    op.stopWatchdog();
    syncEnabled_ = true;
    emit changed();
    QString text;
    if (reply == ACK_FACTORY_IMAGE)
        text = QStringLiteral("Factory Image active");
    else if (reply == ACK_APPLICATION)
        text = QStringLiteral("LYR Software active");
    else if (reply == NACK_RX_Time)
        text = QString::fromLatin1(text::Timeout);
    else
        text = QStringLiteral("Device answered %1 instead of 85 or 90!").arg(reply);
    co_return Outcome::ended(answered, text, reply, Outcome::Show::Nothing);
}

void Identification::identifyWhenIdle()
{
    if (!session_.wlanTicked() || session_.closing())
        return;
    if (session_.deviceBusy()) {
        // Postponed, not lost: run once the operation or run that holds the device is over.
        if (!std::exchange(postponed_, true)) {
            connect(&session_, &Session::deviceFree, this, [this] {
                postponed_ = false;
                identifyWhenIdle();
            }, Qt::SingleShotConnection);
        }
        return;
    }
    // Its end shows no box; the outcome still reaches whoever follows the session's ends.
    Session* session = &session_;
    StartDetached(identify(), this, [session](const Outcome& outcome) { session->show(outcome); });
}

}  // namespace lyr
