#include "firmware/FirmwareUpdate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "firmware/FirmwarePackets.h"
#include "link/Ansi.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

namespace {

QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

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

}  // namespace

FirmwareUpdate::FirmwareUpdate(Session& session, QObject* parent)
    : QObject(parent), session_(session), sendLabel_(QStringLiteral("Bytes sent:"))
{
    Timer2.setInterval(timing::ms(timing::ClearingTickMs));
    connect(&Timer2, &QTimer::timeout, this, &FirmwareUpdate::Timer2Timer);
    // The watchdog ends the clearing wait, and so does closing the window.
    connect(&session_, &Session::watchdogExpired, &Timer2, &QTimer::stop);
    connect(&session_, &Session::closingStarted, &Timer2, &QTimer::stop);
}

void FirmwareUpdate::selectKind(FirmwareKind kind)
{
    kind_ = kind;
    const DialogSettings settings = DialogSettingsFor(kind);
    session_.prompt().OD_App = {QString::fromStdString(settings.defaultExtension),
                       QString::fromStdString(settings.filter)};
    emit selectionChanged();
}

void FirmwareUpdate::openFirmwareFile()
{
    if (const auto path = session_.prompt().chooseOpenFile(session_.prompt().OD_App))
        setFirmwareFile(*path);
}

void FirmwareUpdate::setFirmwareFile(const QString& path)
{
    const QFileInfo info(path);
    chosenName_ = info.fileName();
    FirmwarePath = info.absoluteFilePath();
    emit selectionChanged();
}

Outcome FirmwareUpdate::B_StartClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    Prepared prepared;
    if (auto refusal = prepare(prepared))
        return *refusal;
    return exchange(prepared);
}

namespace {
Outcome refusedBeforeSending(const QString& text)
{
    return Outcome::failed(text, NO_REPLY);
}
}  // namespace

// Everything that can stop "Start" before a byte is sent: preconditions, the file,
// its name and the compatibility questions.
std::optional<Outcome> FirmwareUpdate::prepare(Prepared& prepared)
{
    if (chosenName_.isEmpty() || !QFileInfo(FirmwarePath).isFile() || !session_.wlanTicked())
        return refusedBeforeSending(fromView(text::NoConnectionOrFile));
    QFile file(FirmwarePath);
    if (file.size() > kMaxFirmwareBytes)
        return refusedBeforeSending(QStringLiteral("The file is too large for a firmware update (2 GiB or more)!"));
    if (!file.open(QIODevice::ReadOnly))
        return refusedBeforeSending(QStringLiteral("Cannot read file %1: %2").arg(FirmwarePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    prepared.file.assign(bytes.begin(), bytes.end());

    // The name tested and sent is that of the file actually loaded.
    const std::string name = ansi(QFileInfo(FirmwarePath).fileName());
    prepared.nameHeader = MakeNameHeader(name);
    session_.ResultText = fromView(text::NoTarget);
    if (kind_ == FirmwareKind::None)
        return refusedBeforeSending(session_.ResultText);
    if (!ExtensionAccepted(kind_, ExtensionOf(name)))
        return refusedBeforeSending(fromView(WrongExtensionText(kind_)));
    if (kind_ == FirmwareKind::Application) {
        if (auto refusal = askCompatibility(name))
            return refusal;
    }
    prepared.startCommand = BuildStartCommand(kind_, static_cast<uint32_t>(prepared.file.size()));
    return std::nullopt;
}

std::optional<Outcome> FirmwareUpdate::askCompatibility(const std::string& ansiName)
{
    const VersionResult fileVersion = FileVersionFromName(ansiName);
    if (!fileVersion.ok())
        return refusedBeforeSending(fromAnsi(fileVersion.error));
    const std::string versionText = ansi(session_.versionText());
    const VersionResult installed = InstalledVersionFromText(versionText);
    if (!installed.ok())
        return refusedBeforeSending(fromAnsi(installed.error));
    for (const auto question :
         CompatibilityQuestions(fileVersion.version, installed.version, LanDriverIsNew(versionText))) {
        // Answered No: the update ends quietly, nothing was sent.
        if (!session_.confirm(fromView(question)))
            return Outcome::failed(fromView(question), NO_REPLY, Outcome::Show::Nothing);
    }
    return std::nullopt;
}

Outcome FirmwareUpdate::exchange(Prepared& prepared)
{
    Session& s = session_;
    PacketBuilder builder(kind_, std::move(prepared.file), prepared.nameHeader);
    const int64_t fileSize = builder.fileSize();
    bool finished = false;

    s.TransferActive = true;
    s.ResultText = fromView(text::CannotLoad);
    setBytesShown(0);
    s.ReplyCode = NO_REPLY;
    s.restartWatchdog(timing::WatchdogMs);
    setRunning(true);
    s.processPendingMessages();
    s.SendCommand(prepared.startCommand);
    s.waitWhile([&s] { return s.ReplyCode == NO_REPLY && s.TransferActive; });
    s.stopWatchdog();

    if (s.ReplyCode == ACK_FACTORY_IMAGE && s.TransferActive) {
        // The device clears its memory now; Timer2 counts the half-seconds.
        setSendLabel(QStringLiteral("Clearing memory:"));
        s.ReplyCode = NO_REPLY;
        Timer2.start(timing::ms(timing::ClearingTickMs));
        s.TransferActive = true;
        s.SendCommand(nullptr, 0);
    } else {
        s.ReplyCode = NACK_RX_Queue;
    }
    progress_ = 0;
    emit progressChanged();

    while (s.TransferActive) {
        s.waitWhile([&s] { return s.ReplyCode == NO_REPLY && s.TransferActive; });
        s.stopWatchdog();
        Timer2.stop();
        if (s.ReplyCode != NO_REPLY && s.TransferActive) {
            if (s.ReplyCode == ACK_APPLICATION) {
                setBytesShown(bytesShown_ + 1);
                s.ReplyCode = NO_REPLY;
                // Work in progress: no per-packet limit, but a device that falls
                // silent for good must not freeze the page.
                s.restartWatchdog(timing::ProgressWatchdogMs);
            } else if (s.ReplyCode == ACK) {
                setBytesShown(builder.bytesSent());
                setProgress(builder.bytesSent(), fileSize);
                std::vector<uint8_t> packet;
                if (!builder.finished()) {
                    packet = builder.next();
                    if (builder.restoresBytesSentLabel())
                        setSendLabel(QStringLiteral("Bytes sent:"));
                } else {
                    s.TransferActive = false;
                    s.ResultText = fromView(text::TransferFinished);
                    finished = true;
                }
                s.ReplyCode = NO_REPLY;
                s.SendCommand(packet);
            } else {
                s.TransferActive = false;
                const auto nack = NackText(s.ReplyCode);
                s.ResultText = fromView(nack.empty() ? text::DriverException : nack);
                setBytesShown(0);
            }
        }
        s.processPendingMessages();
    }
    // Nothing the device says after the last packet belongs to this update.
    s.stopWatchdog();
    setRunning(false);
    return {finished, s.ResultText, s.ReplyCode, Outcome::Show::Information};
}

void FirmwareUpdate::Timer2Timer()
{
    const int64_t ticks = bytesShown_;
    setBytesShown(ticks + 1);
    session_.stopWatchdog();
    if (ticks < timing::ClearingTickLimit - 1) {
        session_.restartWatchdog(timing::ClearingWatchdogMs);
    } else {
        Timer2.stop();
        session_.ReplyCode = NACK_RX_Queue;
        session_.TransferActive = false;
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
