#include "display/DisplayScan.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "display/DisplayLog.h"
#include "display/ScanArea.h"
#include "display/ScanCommand.h"
#include "display/ScanPicture.h"
#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

namespace {
const QString kAllReceived = QStringLiteral("All data received!");
const QString kNoAnswer = QStringLiteral("Device doesn't respond!");
const QString kCancelled = QStringLiteral("Scan cancelled.");
constexpr size_t kStatusWordBytes = 4;
constexpr size_t kColumnNumberBytes = 2;
}  // namespace

DisplayScan::DisplayScan(Session& session, const ScanArea& area, ScanPicture& picture, QObject* parent)
    : QObject(parent), session_(session), area_(area), picture_(picture)
{
}

QCoro::Task<Outcome> DisplayScan::scan()
{
    OperationLog log(lcDisplay(), "scan");
    Operation op(session_, Page::Display);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    ackedColumns_.clear();
    // The visible part is painted before anything is tested, also without a link.
    if (fillsFrame_)
        picture_.fillFrame(area_.controlSize());
    if (!session_.wlanTicked())
        co_return log.end(Outcome::failed(QString::fromLatin1(text::NoConnection), op.replyCode()));

    const FrameSubscription columns =
        op.subscribe(FrameItem::ScanColumn, [this](std::span<const uint8_t> frame) { return takeFrame(frame); });
    op_ = &op;
    const ScanRect rect = area_.rect();
    qCInfo(lcDisplay) << "area x" << rect.x << "y" << rect.y << "w" << rect.w << "h" << rect.h;
    setColumnText(QStringLiteral("0"));
    expectedFrameSize_ = ExpectedFrameSize(rect.h);
    allReceived_ = false;
    setRunning(true);
    op.setFraming(Framing::WholeFrames);
    op.restartWatchdog(timing::ScanColumnWatchdogMs);
    op.startTransfer();
    op.setReplyCode(expectedFrameSize_);
    op.setResultText(kNoAnswer);
    co_await exchange(&op, ScanDisplayCommand(rect));

    op.setFraming(Framing::Words);
    op.stopWatchdog();
    // Columns still on their way after an early end are not read as anything else.
    if (!allReceived_)
        session_.keepRoutingUntilNextWrite(Page::Display, Framing::WholeFrames);
    const bool cancelled = op.cancelRequested() && !allReceived_;
    op_ = nullptr;
    setRunning(false);
    qCInfo(lcDisplay) << columnText_.toInt() << "columns received";
    if (cancelled)
        co_return log.end(Outcome::cancelled(kCancelled, op.replyCode()));
    co_return log.end(Outcome::ended(allReceived_, op.resultText(), op.replyCode()));
}

QCoro::Task<> DisplayScan::exchange(Operation* operation, std::array<uint8_t, kScanCommandBytes> request)
{
    Operation& op = *operation;
    op.SendCommand(request);
    setProgress(0, 1);
    // Every column raises L_Spalte. After each wait the columns already received are
    // taken too, and one write acknowledges them all; the last column as well, since
    // it ends the transfer in the same pass. Columns of a scan that ended early are
    // not acknowledged: the device has stopped, and zeros would be new requests.
    while (true) {
        co_await op.waitWhile([&] { return op.transferActive() && columnText_ == ackedColumns_; });
        op.takeReceived([&op] { return op.transferActive(); });
        if (columnText_ != ackedColumns_ && (op.transferActive() || allReceived_))
            acknowledgeNewColumns(op);
        if (!op.transferActive())
            co_return;
    }
}

void DisplayScan::acknowledgeNewColumns(Operation& op)
{
    const int count = columnText_.toInt() - ackedColumns_.toInt();
    ackedColumns_ = columnText_;
    // A status word 0 after columns starts the count again: nothing is owed then.
    if (count < 0)
        return;
    qCDebug(lcDisplay) << "acknowledging" << count << "columns";
    // No new column (the first pass) writes nothing but still restarts the watchdog.
    op.SendCommand(std::vector<uint8_t>(static_cast<size_t>(count), 0));
}

void DisplayScan::cancel()
{
    if (!running_ || !op_ || !session_.wlanTicked())
        return;
    qCInfo(lcDisplay) << "scan cancelled by the user";
    // The cancel is written first, then the wait ends; a failed write must not leave
    // the scan pointing at an operation that is gone.
    const QPointer<Operation> op = op_;
    op->SendCommand({CMD_SCAN_CANCEL});
    if (!op)
        return;
    op->endsWithDeviceReady();  // the protocol's own cancel went out
    op->requestCancel();
}

ItemReply DisplayScan::takeFrame(std::span<const uint8_t> frame)
{
    // A frame handled after the scan has ended (the watchdog, a cancel).
    if (!op_ || !op_->transferActive())
        return ItemReply::untouched();
    if (frame.size() == kStatusWordBytes)
        takeStatus(frame[0]);
    else
        takeColumn(frame);
    return ItemReply::untouched();
}

void DisplayScan::takeStatus(uint8_t status)
{
    qCDebug(lcDisplay) << "status word" << int(status);
    if (status != 0) {
        endEarly(status);
        return;
    }
    setColumnText(QStringLiteral("0"));
    op_->restartWatchdog(timing::ScanStartedWatchdogMs);
}

void DisplayScan::takeColumn(std::span<const uint8_t> frame)
{
    // W and H are read afresh for every column: an edit during the scan counts.
    const ScanRect rect = area_.rect();
    if (frame.size() != static_cast<size_t>(expectedFrameSize_) || frame.size() < kColumnNumberBytes) {
        qCInfo(lcDisplay) << "column frame of" << frame.size() << "bytes, expected" << expectedFrameSize_;
        op_->abandonExchange();  // the device is still scanning
        endEarly(NACK_RX_Data);
        return;
    }
    const int column = ReadLe16(frame);
    if (column >= rect.w) {
        qCInfo(lcDisplay) << "column" << column << "is outside the area's" << rect.w << "columns";
        op_->abandonExchange();
        endEarly(NACK_RX_Data);
        return;
    }
    const int received = column + 1;
    qCDebug(lcDisplay) << "column" << column << "received";
    Operation& op = *op_;
    if (received < rect.w) {
        op.restartWatchdog(timing::ScanColumnWatchdogMs);
    } else {
        op.setReplyCode(ACK);
        op.setFraming(Framing::Words);
        op.endTransfer();
        op.setResultText(kAllReceived);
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
    op_->setFraming(Framing::Words);
    op_->endTransfer();
    op_->setReplyCode(code);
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
