#include "display/DisplayScan.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "display/ScanArea.h"
#include "display/ScanCommand.h"
#include "display/ScanPicture.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

namespace {
const QString kAllReceived = QStringLiteral("All data received!");
const QString kNoAnswer = QStringLiteral("Device doesn't respond!");
constexpr size_t kStatusWordBytes = 4;
constexpr size_t kColumnNumberBytes = 2;
}  // namespace

DisplayScan::DisplayScan(Session& session, const ScanArea& area, ScanPicture& picture, QObject* parent)
    : QObject(parent), session_(session), area_(area), picture_(picture)
{
    columns_ = session_.subscribe(FrameItem::ScanColumn,
                                  [this](std::span<const uint8_t> frame) { return takeFrame(frame); });
}

Outcome DisplayScan::B_DispcpyClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    Session& s = session_;
    ackedColumns_.clear();
    // The visible part is painted before anything is tested, also without a link.
    picture_.fillFrame(area_.controlSize());
    if (!s.wlanTicked())
        return Outcome::failed(QString::fromLatin1(text::NoConnection), s.ReplyCode);

    const ScanRect rect = area_.rect();
    setColumnText(QStringLiteral("0"));
    expectedFrameSize_ = ExpectedFrameSize(rect.h);
    allReceived_ = false;
    setRunning(true);
    s.ScanActive = true;
    s.restartWatchdog(timing::ScanColumnWatchdogMs);
    s.TransferActive = true;
    s.ReplyCode = expectedFrameSize_;
    s.ResultText = kNoAnswer;
    exchange(ScanDisplayCommand(rect));

    s.ScanActive = false;
    s.stopWatchdog();
    if (!allReceived_)
        s.ignoreFramesOfSize(expectedFrameSize_);
    setRunning(false);
    s.processPendingMessages();
    return {allReceived_, s.ResultText, s.ReplyCode, Outcome::Show::Information};
}

void DisplayScan::exchange(std::span<const uint8_t> request)
{
    Session& s = session_;
    s.SendCommand(request);
    setProgress(0, 1);
    // Every column raises L_Spalte. After each wait the columns already received are
    // taken too, and one write acknowledges them all; the last column as well, since
    // it ends the transfer in the same pass. Columns of a scan that ended early are
    // not acknowledged: the device has stopped, and zeros would be new requests.
    while (true) {
        s.waitWhile([&] { return s.TransferActive && columnText_ == ackedColumns_; });
        takeFramesAlreadyReceived();
        if (columnText_ != ackedColumns_ && (s.ScanActive || allReceived_))
            acknowledgeNewColumns();
        if (!s.TransferActive)
            return;
    }
}

// Columns that are already here are all taken before the next acknowledgement, so
// that one write covers them: a loop that falls behind catches up instead of
// answering column by column.
void DisplayScan::takeFramesAlreadyReceived()
{
    session_.takeReceivedFramesWhile([this] { return session_.TransferActive; });
}

void DisplayScan::acknowledgeNewColumns()
{
    const int count = columnText_.toInt() - ackedColumns_.toInt();
    ackedColumns_ = columnText_;
    // A status word 0 after columns starts the count again: nothing is owed then.
    if (count < 0)
        return;
    // No new column (the first pass) writes nothing but still restarts the watchdog.
    session_.SendCommand(std::vector<uint8_t>(static_cast<size_t>(count), 0));
}

void DisplayScan::B_AbortClick()
{
    if (!running_ || !session_.wlanTicked())
        return;
    session_.ScanActive = false;
    session_.TransferActive = false;
    session_.SendCommand({CMD_SCAN_CANCEL});
    // Columns already on their way must not reach the common routing in the meantime.
    session_.ignoreFramesOfSize(expectedFrameSize_);
}

ItemReply DisplayScan::takeFrame(std::span<const uint8_t> frame)
{
    // A frame handled in the same event pass as the watchdog's end of the scan.
    if (!session_.TransferActive)
        return ItemReply::untouched();
    if (frame.size() == kStatusWordBytes)
        takeStatus(frame[0]);
    else
        takeColumn(frame);
    return ItemReply::untouched();
}

void DisplayScan::takeStatus(uint8_t status)
{
    if (status != 0) {
        endEarly(status);
        return;
    }
    setColumnText(QStringLiteral("0"));
    session_.restartWatchdog(timing::ScanStartedWatchdogMs);
}

void DisplayScan::takeColumn(std::span<const uint8_t> frame)
{
    // W and H are read afresh for every column: an edit during the scan counts.
    const ScanRect rect = area_.rect();
    if (frame.size() != static_cast<size_t>(expectedFrameSize_) || frame.size() < kColumnNumberBytes) {
        endEarly(NACK_RX_Data);
        return;
    }
    const int column = ReadLe16(frame);
    if (column >= rect.w) {
        endEarly(NACK_RX_Data);
        return;
    }
    const int received = column + 1;
    Session& s = session_;
    if (received < rect.w) {
        s.restartWatchdog(timing::ScanColumnWatchdogMs);
    } else {
        s.ReplyCode = ACK;
        s.ScanActive = false;
        s.TransferActive = false;
        s.ResultText = kAllReceived;
        allReceived_ = true;
    }
    const auto pixels = frame.subspan(kColumnNumberBytes);
    const size_t drawn = std::min(pixels.size(), static_cast<size_t>(std::max(0, rect.h)));
    picture_.drawColumn(column + ScanArea::kBorder, ScanArea::kBorder, pixels.first(drawn));
    columnText_ = QString::number(received);
    setProgress(received, rect.w);
}

void DisplayScan::endEarly(int32_t code)
{
    session_.ScanActive = false;
    session_.TransferActive = false;
    session_.ReplyCode = code;
    session_.ignoreFramesOfSize(expectedFrameSize_);
}

void DisplayScan::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

void DisplayScan::setColumnText(const QString& text)
{
    columnText_ = text;
    emit progressChanged();
}

void DisplayScan::setProgress(int columns, int width)
{
    // columns / width of the bar, so that the last column fills it for any W.
    const int64_t value = int64_t(kProgressMaximum) * columns / std::max(1, width);
    progress_ = static_cast<int>(std::clamp<int64_t>(value, 0, kProgressMaximum));
    emit progressChanged();
}

}  // namespace lyr
