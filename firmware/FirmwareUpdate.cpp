/*
 * Runs a firmware update as a chain of coroutines. update() opens the Operation, prepare() checks
 * the choice and loads the file, and exchange() talks to the device. The exchange sends the start
 * command, waits while the device clears its memory, then sends one packet from PacketBuilder for
 * each ACK. The reply code and the transfer state of the Operation steer the loop; replies, the
 * watchdog and the clearing ticks change them while the coroutine is suspended. Views follow
 * through the signals the setters emit.
 */
#include "firmware/FirmwareUpdate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "firmware/FirmwareLog.h"
#include "firmware/FirmwarePackets.h"
#include "link/Ansi.h"
#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

namespace {

// The length is passed along because a string_view need not end in a zero.
QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The view borrows the QString's own UTF-16 buffer, so it is valid only while text lives
// unchanged; here it is used just for the one call.
std::string ansi(const QString& text)
{
    return ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<size_t>(text.size())));
}

// The naming checks report in the 8-bit text they were given.
QString fromAnsi(const std::string& text)
{
    const std::u16string wide = FromAnsi(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// Files are announced with a 32-bit size and counted in signed 32-bit steps by
// the device, so 2 GiB and more cannot be sent.
constexpr int64_t kMaxFirmwareBytes = std::numeric_limits<int32_t>::max();

const char* KindName(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::Application: return "application";
    case FirmwareKind::LanDriver: return "LAN driver";
    case FirmwareKind::Module: return "module";
    case FirmwareKind::None: break;
    }
    return "no";
}

}  // namespace

FirmwareUpdate::FirmwareUpdate(Session& session, QObject* parent)
    : QObject(parent), session_(session), sendLabel_(QStringLiteral("Bytes sent:"))
{
    clearingTicks_.setInterval(timing::ms(timing::ClearingTickMs));
    connect(&clearingTicks_, &QTimer::timeout, this, &FirmwareUpdate::clearingTick);
    // Closing the window ends the clearing wait.
    connect(&session_, &Session::closingStarted, &clearingTicks_, &QTimer::stop);
}

void FirmwareUpdate::selectKind(FirmwareKind kind)
{
    kind_ = kind;
    emit selectionChanged();
}

void FirmwareUpdate::setFirmwareFile(const QString& path)
{
    // Nothing is checked here; prepare() tests the file at the start of an update. The absolute
    // path keeps the choice valid if the working directory changes.
    const QFileInfo info(path);
    chosenName_ = info.fileName();
    FirmwarePath = info.absoluteFilePath();
    emit selectionChanged();
}

QCoro::Task<Outcome> FirmwareUpdate::update()
{
    OperationLog log(lcFirmware(), "update");
    // The device acknowledges every packet with a bare status word.
    Operation op(session_, Page::Update, Operation::Replies::AcknowledgeLastWrite);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    // Lives in this coroutine's frame, so the pointers handed to prepare() stay valid while it is
    // suspended on a question.
    Prepared prepared;
    const std::optional<Outcome> refusal = co_await prepare(&prepared, &op);
    if (refusal)
        co_return log.end(*refusal);
    qCInfo(lcFirmware) << "sending" << FirmwarePath << "as" << KindName(kind_) << "firmware,"
                       << prepared.file.size() << "bytes";
    const Outcome outcome = co_await exchange(std::move(prepared), &op);
    co_return log.end(outcome);
}

namespace {
// NO_REPLY goes into the outcome because the device has not been asked anything yet.
Outcome refusedBeforeSending(const QString& text)
{
    return Outcome::failed(text, NO_REPLY);
}
}  // namespace

// Everything that can stop "Start" before a byte is sent: preconditions, the file,
// its name and the compatibility questions.
QCoro::Task<std::optional<Outcome>> FirmwareUpdate::prepare(Prepared* prepared, Operation* op)
{
    // isFile() is false for a missing path and for a folder, so both end here with the same text.
    if (chosenName_.isEmpty() || !QFileInfo(FirmwarePath).isFile() || !session_.wlanTicked())
        co_return refusedBeforeSending(fromView(text::NoConnectionOrFile));
    QFile file(FirmwarePath);
    // Tested before reading, so an oversized file is never loaded into memory. The limit also
    // makes the narrowing to a 32-bit size in the start command lossless.
    if (file.size() > kMaxFirmwareBytes)
        co_return refusedBeforeSending(QStringLiteral("The file is too large for a firmware update (2 GiB or more)!"));
    if (!file.open(QIODevice::ReadOnly))
        co_return refusedBeforeSending(QStringLiteral("Cannot read file %1: %2").arg(FirmwarePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    prepared->file.assign(bytes.begin(), bytes.end());

    // The name tested and sent is that of the file actually loaded.
    const std::string name = ansi(QFileInfo(FirmwarePath).fileName());
    prepared->nameHeader = MakeNameHeader(name);
    // Stored in the operation before the kind is tested, since the refusal for None takes its text
    // from there.
    op->setResultText(fromView(text::NoTarget));
    if (kind_ == FirmwareKind::None)
        co_return refusedBeforeSending(op->resultText());
    if (!ExtensionAccepted(kind_, ExtensionOf(name)))
        co_return refusedBeforeSending(fromView(WrongExtensionText(kind_)));
    // Only application files carry a version in their name that is compared with the device; the
    // other kinds skip the questions.
    if (kind_ == FirmwareKind::Application) {
        const std::optional<Outcome> refusal = co_await askCompatibility(name);
        if (refusal)
            co_return refusal;
    }
    // The announced size is that of the loaded bytes, the same bytes PacketBuilder later cuts up.
    prepared->startCommand = BuildStartCommand(kind_, static_cast<uint32_t>(prepared->file.size()));
    co_return std::nullopt;
}

QCoro::Task<std::optional<Outcome>> FirmwareUpdate::askCompatibility(std::string ansiName)
{
    const VersionResult fileVersion = FileVersionFromName(ansiName);
    if (!fileVersion.ok())
        co_return refusedBeforeSending(fromAnsi(fileVersion.error));
    const std::string versionText = ansi(session_.versionText());
    const VersionResult installed = InstalledVersionFromText(versionText);
    if (!installed.ok())
        co_return refusedBeforeSending(fromAnsi(installed.error));
    // The questions are views of constant texts, so they stay valid across each wait for an
    // answer. The first No ends the loop, and the remaining questions are not asked.
    for (const auto question :
         CompatibilityQuestions(fileVersion.version, installed.version, LanDriverIsNew(versionText))) {
        // Answered No: the update ends quietly, nothing was sent.
        const bool yes = co_await session_.confirm(fromView(question));
        qCInfo(lcFirmware) << "question" << fromView(question) << "answered" << (yes ? "Yes" : "No");
        if (!yes)
            co_return Outcome::declined(fromView(question), NO_REPLY);
    }
    co_return std::nullopt;
}

QCoro::Task<Outcome> FirmwareUpdate::exchange(Prepared prepared, Operation* operation)
{
    Operation& op = *operation;
    PacketBuilder builder(kind_, std::move(prepared.file), prepared.nameHeader);
    const int64_t fileSize = builder.fileSize();
    bool finished = false;
    // Lets clearingTick() reach the operation. It must be reset before this coroutine returns,
    // because the operation belongs to update() and ends with it.
    op_ = &op;
    // The watchdog ends the clearing wait.
    connect(&op, &Operation::watchdogExpired, &clearingTicks_, &QTimer::stop);
    // A wait ends for either of two reasons, a reply or the end of the transfer, so the code after
    // each wait has to tell them apart.
    const auto transferWaits = [&op] { return op.replyCode() == NO_REPLY && op.transferActive(); };

    op.startTransfer();
    // This failure text stands until something replaces it, so a transfer that stops without a
    // reply reports it.
    op.setResultText(fromView(text::CannotLoad));
    setBytesShown(0);
    // Reset before the command goes out; a code left from earlier would end the wait at once.
    op.setReplyCode(NO_REPLY);
    op.restartWatchdog(timing::WatchdogMs);
    setRunning(true);
    op.SendCommand(prepared.startCommand);
    co_await op.waitWhile(transferWaits);
    op.stopWatchdog();

    if (op.replyCode() == ACK_FACTORY_IMAGE && op.transferActive()) {
        // The device clears its memory now; the clearing ticks count the half-seconds.
        qCInfo(lcFirmware) << "the device clears its memory";
        setSendLabel(QStringLiteral("Clearing memory:"));
        // Clears the reply to the start command, so that the loop below waits for the next one.
        op.setReplyCode(NO_REPLY);
        clearingTicks_.start(timing::ms(timing::ClearingTickMs));
        op.startTransfer();
        op.SendCommand(nullptr, 0);
    } else {
        // Any other first answer, and silence too, becomes a negative reply. If the transfer is
        // still active, the loop's last branch reports it; otherwise the loop is skipped and the
        // earlier failure text stays.
        op.setReplyCode(NACK_RX_Queue);
    }
    progress_ = 0;
    emit progressChanged();

    while (op.transferActive()) {
        co_await op.waitWhile(transferWaits);
        op.stopWatchdog();
        // The first reply after the clearing began ends the tick count.
        clearingTicks_.stop();
        // When the transfer was ended from outside, the loop condition now leaves the loop and the
        // result text stays as it was.
        if (op.replyCode() == NO_REPLY || !op.transferActive())
            continue;
        if (op.replyCode() == ACK_APPLICATION) {
            // No packet is sent for this reply; the count just moves on by one to show that the
            // device is alive.
            setBytesShown(bytesShown_ + 1);
            op.setReplyCode(NO_REPLY);
            // Work in progress: no per-packet limit, but a device that falls silent for
            // good must not freeze the page.
            op.restartWatchdog(timing::ProgressWatchdogMs);
        } else if (op.replyCode() == ACK) {
            // Read before next() moves it on, so it shows what the device has already
            // acknowledged. The first ACK sets it to 0, which also wipes out the half-seconds
            // counted during the clearing.
            setBytesShown(builder.bytesSent());
            setProgress(builder.bytesSent(), fileSize);
            std::vector<uint8_t> packet;
            if (!builder.finished()) {
                packet = builder.next();
                qCDebug(lcFirmware) << "packet of" << packet.size() << "bytes," << builder.bytesSent() << "of"
                                    << fileSize << "bytes sent";
                if (builder.restoresBytesSentLabel())
                    setSendLabel(QStringLiteral("Bytes sent:"));
            } else {
                // The ACK for the last data packet arrives here. The transfer ends first, then the
                // still empty packet is sent below as the closing write, and the loop does not
                // wait for an answer to it.
                op.endTransfer();
                op.setResultText(fromView(text::TransferFinished));
                finished = true;
            }
            // Must come before the send, or the next wait would see the old ACK and send another
            // packet too early.
            op.setReplyCode(NO_REPLY);
            op.SendCommand(packet);
        } else {
            // The reply code is left in place so that the outcome carries it; a code without a
            // text of its own gets the general one.
            op.endTransfer();
            const auto nack = NackText(op.replyCode());
            op.setResultText(fromView(nack.empty() ? text::DriverException : nack));
            setBytesShown(0);
        }
    }
    // Needed also when the loop body never ran, so that no timer outlives the exchange.
    op.stopWatchdog();
    clearingTicks_.stop();
    op_ = nullptr;
    setRunning(false);
    co_return Outcome::ended(finished, op.resultText(), op.replyCode(), Outcome::Show::Information);
}

void FirmwareUpdate::clearingTick()
{
    // A tick that arrives with no update under way only stops the timer.
    if (!op_) {
        clearingTicks_.stop();
        return;
    }
    // The number on display doubles as the tick counter, which works because exchange() sets it to
    // 0 before the start command.
    const int64_t ticks = bytesShown_;
    qCDebug(lcFirmware) << "clearing tick" << ticks + 1;
    setBytesShown(ticks + 1);
    op_->stopWatchdog();
    // Each tick before the last one renews the watchdog, so the clearing may outlast a single
    // watchdog period. With a limit of 10, ticks 1 to 9 renew it and the tenth gives up.
    if (ticks < timing::ClearingTickLimit - 1) {
        op_->restartWatchdog(timing::ClearingWatchdogMs);
    } else {
        clearingTicks_.stop();
        op_->abandonExchange();
        // The code and the end of the transfer are set before wake(), so the resumed wait finds
        // its condition false and the loop ends.
        op_->setReplyCode(NACK_RX_Queue);
        op_->endTransfer();
        op_->wake();
    }
}

void FirmwareUpdate::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

void FirmwareUpdate::setSendLabel(const QString& text)
{
    sendLabel_ = text;
    emit progressChanged();
}

void FirmwareUpdate::setBytesShown(int64_t value)
{
    // Holds half-seconds during the clearing and file bytes afterwards; views show it next to the
    // label of the moment.
    bytesShown_ = value;
    emit progressChanged();
}

void FirmwareUpdate::setProgress(int64_t sent, int64_t total)
{
    // An empty file has nothing left to send: the bar shows it complete.
    progress_ = total > 0 ? static_cast<int>(std::min<int64_t>(100, sent * 100 / total)) : 100;
    emit progressChanged();
}

}  // namespace lyr
