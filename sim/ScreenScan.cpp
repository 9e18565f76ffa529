/*
 * Runs one display scan as a small state machine: start() checks and clips the request and copies
 * the screen, nextPayload() hands out the status word and then the columns, and acknowledge()
 * opens the window again. The sent and acknowledged counts decide whether to send, wait or end.
 */
#include "sim/ScreenScan.h"

#include <algorithm>

#include "link/Protocol.h"

namespace lyr::sim {

namespace {
int ReadLe16(std::span<const uint8_t> bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// The area as asked, cut so that it lies on the screen.
ScreenRect ClipToScreen(ScreenRect asked, const DeviceScreen& screen)
{
    ScreenRect area;
    area.x = std::min(asked.x, screen.width());
    // An x at or past the right edge leaves a width of 0; on a screen 800 wide, x 790 with w 50
    // leaves 10.
    area.y = std::min(asked.y, screen.height());
    area.w = std::min(asked.w, screen.width() - area.x);
    area.h = std::min(asked.h, screen.height() - area.y);
    return area;
}
}  // namespace

int ScreenScan::FramePayloadBytes(int height)
{
    // A height of 480 needs 482 bytes and gets 484.
    return (height + 2 + 3) / 4 * 4;
}

bool ScreenScan::start(const DeviceScreen& screen, std::span<const uint8_t> command)
{
    // Rejected before anything changes, so a scan already running goes on.
    if (command.size() != kCommandBytes || command[0] != CMD_SCAN_DISPLAY)
        return false;
    const ScreenRect asked{ReadLe16(command, 1), ReadLe16(command, 3), ReadLe16(command, 5), ReadLe16(command, 7)};
    screen_ = screen;
    area_ = ClipToScreen(asked, screen);
    active_ = true;
    statusSent_ = false;
    columnsSent_ = 0;
    columnsAcknowledged_ = 0;
    return true;
}

bool ScreenScan::acknowledge()
{
    if (!expectsAcknowledgement())
        return false;
    ++columnsAcknowledged_;
    // The scan stays active after its last column is sent, until that column is acknowledged too.
    if (columnsAcknowledged_ == area_.w)
        active_ = false;
    return true;
}

void ScreenScan::cancel()
{
    active_ = false;
}

std::optional<std::vector<uint8_t>> ScreenScan::nextPayload()
{
    if (!active_)
        return std::nullopt;
    if (!statusSent_)
        return statusPayload();
    const bool allSent = columnsSent_ == area_.w;
    const bool silent = faults_.silentFrom >= 0 && columnsSent_ >= faults_.silentFrom;
    // With six columns sent and two acknowledged, the seventh waits.
    const bool windowFull = columnsSent_ - columnsAcknowledged_ >= kMaxUnacknowledged;
    if (allSent || silent || windowFull)
        return std::nullopt;
    return columnPayload(columnsSent_++);
}

std::vector<uint8_t> ScreenScan::statusPayload()
{
    statusSent_ = true;
    const uint8_t status = faults_.status.value_or(0);
    // A refusal ends the scan, and so does an area without columns.
    if (faults_.status || area_.w == 0)
        active_ = false;
    return {status, 0, 0, 0};
}

std::vector<uint8_t> ScreenScan::columnPayload(int column) const
{
    // Valid numbers run from 0 to W - 1, so W is the first one out of range.
    const int number = column == faults_.badNumberColumn ? area_.w : column;
    int bytes = FramePayloadBytes(area_.h);
    if (column == faults_.wrongSizeColumn)
        bytes += 4;
    // Whatever the number and the pixels leave over, including the extra word, keeps the fill
    // value.
    std::vector<uint8_t> payload(static_cast<size_t>(bytes), kFillByte);
    payload[0] = static_cast<uint8_t>(number & 0xFF);
    payload[1] = static_cast<uint8_t>(number >> 8 & 0xFF);
    for (int r = 0; r < area_.h; ++r)
        payload[static_cast<size_t>(r) + 2] = screen_->pixel(area_.x + column, area_.y + r);
    return payload;
}

}  // namespace lyr::sim
