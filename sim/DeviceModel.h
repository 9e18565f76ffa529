#pragma once
// What the simulated device does with the bytes it receives, without any socket:
// commands in, frames to write out, and replies that are due later (the memory
// clearing of a firmware update). The server around it supplies the clock and does
// the I/O. Not thread-safe; its owner serialises all calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/CommandParser.h"
#include "sim/DeviceScreen.h"
#include "sim/FirmwareReceiver.h"
#include "sim/LinkSettings.h"
#include "sim/MemorySlots.h"
#include "sim/ScreenScan.h"
#include "sim/RecorderExchange.h"

namespace lyr::sim {

struct SimConfig {
    int identifyReply = 85;          // 85 application running, 90 factory image
    uint8_t lanVersion = 3;
    uint16_t deviceValue = 0x0001;
    int16_t softwareVersion = 0x010;  // shown as "V010": installed version 10
    int clearingMs = 300;            // how long the device clears before its ready 0
    int progressRepliesDuringClearing = 0;
    int progressRepliesPerPacket = 0;
    DeviceScreen::Mode screenMode = DeviceScreen::Mode::Wvga;  // 800 x 480 or 640 x 480
    // The screen moves: scan n (counting the scans whose every column was acknowledged
    // before it) copies DeviceScreen frame n.
    bool screenMotion = false;
    // The device closes the connection right after the last reply of an exchange: the
    // version reply, the last firmware acknowledgement, the last scan column, the 63rd
    // memory slot read or written, the end of the list, the last data block, and the
    // acknowledgement of a complete upload.
    bool closeAfterLastReply = false;
    // Status words 0 sent unasked as soon as a client connects.
    int zerosAtConnect = 0;
    // The link the simulator's socket layer emulates (plain loopback by default). A
    // change takes effect with the next connection.
    LinkSettings link;
};

struct FirmwareFaults {             // std::nullopt reply = stay silent
    std::optional<int> startReply = 90;
    std::optional<int> readyReply = 0;
    int failPacket = -1;             // 0-based packet index, -1 = none
    std::optional<int> failPacketReply;  // code sent instead of 0 at failPacket (nullopt = silent)
    // At this packet the device drops the link without a reply; the next connection
    // says 0 at once and acknowledges whatever it receives with 0 (-1 = none).
    int dropAtPacket = -1;
    // This packet's 0 is sent twice, both in one write (-1 = none).
    int duplicateAckPacket = -1;
};

class DeviceModel {
public:
    using Clock = std::chrono::steady_clock;

    explicit DeviceModel(SimConfig config = {});
    DeviceModel(const DeviceModel&) = delete;  // the command table points back at this object
    DeviceModel& operator=(const DeviceModel&) = delete;

    void setConfig(const SimConfig& config) { config_ = config; }
    const SimConfig& config() const { return config_; }
    void setIdentifyOverride(std::optional<std::optional<int>> reply) { identifyOverride_ = reply; }
    void setFirmwareFaults(const FirmwareFaults& faults) { faults_ = faults; }
    void setSilent(bool silent) { silent_ = silent; }
    FirmwareResult firmwareResult() const { return firmware_.result(); }
    void setMemoryFaults(const MemoryFaults& faults) { memory_.setFaults(faults); }
    const MemorySlots& memorySlots() const { return memory_; }
    void setScanFaults(const ScanFaults& faults) { scan_.setFaults(faults); }
    const ScreenScan& screenScan() const { return scan_; }
    // With SimConfig::screenMotion: the frame the next scan copies, i.e. how many
    // scans have been completed.
    int scansCompleted() const { return scansCompleted_; }
    // The recording store, its download and upload faults, and what was uploaded.
    RecorderExchange& recorder() { return recorder_; }

    void receive(std::span<const uint8_t> bytes, Clock::time_point now);
    void runDue(Clock::time_point now);
    std::optional<Clock::time_point> nextDue() const;
    // The client went away or was replaced: half-received commands, pending replies
    // and a running update are dropped.
    void resetConnection();
    // A new client: resetConnection(), and a fault armed for the next connection starts.
    void clientAccepted();

    std::vector<std::vector<uint8_t>> takeWrites();  // each entry is one write
    // At every request for more blocks during a download, how many blocks of the
    // request before were still held back (DownloadFaults::holdLastBlock).
    const std::vector<int>& blocksUnsentAtRequests() const { return blocksUnsentAtRequests_; }
    // Writes queued so far, taken or not (those dropped with a connection not counted):
    // compared with DeviceSimulator::writesDone().
    uint64_t writesMade() const { return writesTaken_ + writes_.size(); }
    std::vector<std::string> takeLog();
    // The device wants the connection closed now (once).
    bool takeCloseRequest() { return std::exchange(closeRequested_, false); }

private:
    void registerCommands();
    void onIdentify(std::span<const uint8_t> command);
    void onVersions(std::span<const uint8_t> command);
    void onFirmwareStart(FirmwareKind kind, std::span<const uint8_t> command);
    void onClearingDone();
    void onFirmwarePacket(std::span<const uint8_t> packet);
    void onUnknown(uint8_t code);
    void onMemoryRead(std::span<const uint8_t> command);
    void onMemoryWrite(std::span<const uint8_t> command);
    void onZeroByte(std::span<const uint8_t> command);
    void onNextRequest();
    void onScanDisplay(std::span<const uint8_t> command);
    void onScanCancel(std::span<const uint8_t> command);
    void sendScanPayloads();
    void onRecorder(std::span<const uint8_t> command);
    void onRecorderPacket(std::span<const uint8_t> packet);
    void send(ExchangeOutput output);

    bool reply(std::optional<int> code);  // true if a frame was queued
    // The same, the frame sent twice in one write when `twice`.
    bool reply(std::optional<int> code, bool twice);
    void lastReplySent(const char* exchange);
    void replyProgress(int count);
    void schedule(Clock::duration after, std::function<void()> task);
    void log(std::string line);

    SimConfig config_;
    FirmwareFaults faults_;
    std::optional<std::optional<int>> identifyOverride_;
    bool silent_ = false;
    bool closeRequested_ = false;
    bool ackAnythingNext_ = false;  // armed by dropAtPacket for the next connection
    bool ackAnything_ = false;

    CommandParser parser_;
    FirmwareReceiver firmware_;
    MemorySlots memory_;
    DeviceScreen screen_;
    ScreenScan scan_;
    int scansCompleted_ = 0;
    RecorderExchange recorder_;
    std::multimap<Clock::time_point, std::function<void()>> tasks_;
    Clock::time_point now_{};
    std::vector<std::vector<uint8_t>> writes_;
    uint64_t writesTaken_ = 0;
    size_t framesHeld_ = 0;
    std::vector<int> blocksUnsentAtRequests_;
    std::vector<std::string> log_;
};

}  // namespace lyr::sim
