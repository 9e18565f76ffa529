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
    connect(&session_.Timer2, &QTimer::timeout, this, &FirmwareUpdate::Timer2Timer);
}

void FirmwareUpdate::selectKind(FirmwareKind kind)
{
    kind_ = kind;
    const DialogSettings settings = DialogSettingsFor(kind);
    session_.OD_App = {QString::fromStdString(settings.defaultExtension),
                       QString::fromStdString(settings.filter)};
    emit selectionChanged();
}

void FirmwareUpdate::openFirmwareFile()
{
    if (const auto path = session_.prompt().chooseOpenFile(session_.OD_App))
        setFirmwareFile(*path);
}

void FirmwareUpdate::setFirmwareFile(const QString& path)
{
    const QFileInfo info(path);
    chosenName_ = info.fileName();
    FirmwarePath = info.absoluteFilePath();
    emit selectionChanged();
}

void FirmwareUpdate::B_StartClick()
{
    OperationScope scope(session_);
    if (!scope)
        return;
    Prepared prepared;
    if (!prepare(prepared))
        return;
    exchange(prepared);
}

// Everything that can stop "Start" before a byte is sent: preconditions, the file,
// its name and the compatibility questions.
bool FirmwareUpdate::prepare(Prepared& prepared)
{
    if (chosenName_.isEmpty() || !QFileInfo(FirmwarePath).isFile() || !session_.wlanTicked()) {
        session_.inform(fromView(text::NoConnectionOrFile));
        return false;
    }
    QFile file(FirmwarePath);
    if (file.size() > kMaxFirmwareBytes) {
        session_.inform(QStringLiteral("The file is too large for a firmware update (2 GiB or more)!"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        session_.inform(QStringLiteral("Cannot read file %1: %2").arg(FirmwarePath, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    prepared.file.assign(bytes.begin(), bytes.end());

    // The name tested and sent is that of the file actually loaded.
    const std::string name = ansi(QFileInfo(FirmwarePath).fileName());
    prepared.nameHeader = MakeNameHeader(name);
    session_.ResultText = fromView(text::NoTarget);
    if (kind_ == FirmwareKind::None) {
        session_.inform(session_.ResultText);
        return false;
    }
    if (!ExtensionAccepted(kind_, ExtensionOf(name))) {
        session_.inform(fromView(WrongExtensionText(kind_)));
        return false;
    }
    if (kind_ == FirmwareKind::Application && !askCompatibility(name))
        return false;
    prepared.startCommand = BuildStartCommand(kind_, static_cast<uint32_t>(prepared.file.size()));
    return true;
}

bool FirmwareUpdate::askCompatibility(const std::string& ansiName)
{
    const VersionResult fileVersion = FileVersionFromName(ansiName);
    if (!fileVersion.ok()) {
        session_.inform(fromAnsi(fileVersion.error));
        return false;
    }
    const std::string versionText = ansi(session_.versionText());
    const VersionResult installed = InstalledVersionFromText(versionText);
    if (!installed.ok()) {
        session_.inform(fromAnsi(installed.error));
        return false;
    }
    for (const auto question :
         CompatibilityQuestions(fileVersion.version, installed.version, LanDriverIsNew(versionText))) {
        if (!session_.confirm(fromView(question)))
            return false;
    }
    return true;
}

void FirmwareUpdate::exchange(Prepared& prepared)
{
    Session& s = session_;
    PacketBuilder builder(kind_, std::move(prepared.file), prepared.nameHeader);
    const int64_t fileSize = builder.fileSize();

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
        s.Timer2.start(timing::ms(timing::ClearingTickMs));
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
        s.Timer2.stop();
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
    s.inform(s.ResultText);
    setRunning(false);
}

void FirmwareUpdate::Timer2Timer()
{
    const int64_t ticks = bytesShown_;
    setBytesShown(ticks + 1);
    session_.stopWatchdog();
    if (ticks < timing::ClearingTickLimit - 1) {
        session_.restartWatchdog(timing::ClearingWatchdogMs);
    } else {
        session_.Timer2.stop();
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
