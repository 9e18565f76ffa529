#pragma once
// The device's side of one display scan, without sockets. CMD_SCAN_DISPLAY starts it
// on a copy of the screen; it then offers status word 0 and one column frame payload
// per column of the area (cut to the screen), never more than four columns ahead of
// the acknowledgements. Each acknowledgement (a 0 byte from the program) covers one
// column; once every column is acknowledged, or on CMD_SCAN_CANCEL, the scan is over.
//
// The owner pulls payloads with nextPayload() after start() and after every
// acknowledge(), until it returns nothing, and frames them. While
// expectsAcknowledgement() holds, a 0 byte from the program belongs to the scan;
// otherwise it is an ordinary command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/DeviceScreen.h"

namespace lyr::sim {

struct ScanFaults {
    std::optional<uint8_t> status;  // sent instead of status 0; no column follows
    int wrongSizeColumn = -1;       // this column's payload is one word too long
    int badNumberColumn = -1;       // this column carries the number W instead of its own
    int silentFrom = -1;            // from this column on nothing more is sent
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class ScreenScan {
public:
    static constexpr size_t kCommandBytes = 10;
    static constexpr int kMaxUnacknowledged = 4;
    // Fill bytes are not part of the picture; a value that is not black shows them
    // up if a copy draws them.
    static constexpr uint8_t kFillByte = 0xFF;

    static int FramePayloadBytes(int height);  // H + 2, rounded up to whole words

    void setFaults(const ScanFaults& faults) { faults_ = faults; }

    // A CMD_SCAN_DISPLAY command: replaces a running scan. False (and nothing
    // started) when the bytes are not a whole scan command.
    bool start(const DeviceScreen& screen, std::span<const uint8_t> command);
    // One 0 byte from the program; false when no sent column awaits it.
    bool acknowledge();
    void cancel();  // CMD_SCAN_CANCEL

    bool active() const { return active_; }
    bool expectsAcknowledgement() const { return active_ && columnsSent_ > columnsAcknowledged_; }
    // The next payload the device may send now; nothing while it waits for
    // acknowledgements, stays silent, or the scan is over.
    std::optional<std::vector<uint8_t>> nextPayload();

    ScreenRect area() const { return area_; }  // as cut to the screen
    int columnsSent() const { return columnsSent_; }
    int columnsAcknowledged() const { return columnsAcknowledged_; }

private:
    std::vector<uint8_t> statusPayload();
    std::vector<uint8_t> columnPayload(int column) const;

    std::optional<DeviceScreen> screen_;
    ScanFaults faults_;
    ScreenRect area_;
    bool active_ = false;
    bool statusSent_ = false;
    int columnsSent_ = 0;
    int columnsAcknowledged_ = 0;
};

}  // namespace lyr::sim
