/*
 * Turns the bytes a client sends into encoded reply frames, which wait in writes_ until the owner
 * collects them with takeWrites. receive notes the caller's time and feeds the parser, which calls
 * back into a command handler or the packet handler; these drive the firmware, memory, scan and
 * recorder members and queue the answers. Replies due later sit in tasks_, ordered by time, until
 * runDue reaches them, so the owner must call it when nextDue says. A new connection clears the
 * pending exchange state, while configuration, fault settings and the count of completed scans
 * carry over.
 */
#include "sim/DeviceModel.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "link/Protocol.h"
#include "sim/DeviceScreen.h"
#include "sim/Frame.h"

namespace lyr::sim {

namespace {
constexpr size_t kShortStartBytes = 5;   // code, size
constexpr size_t kModuleStartBytes = 9;  // code, four marker bytes, size
constexpr std::array<uint8_t, 4> kModuleMarker{13, 179, 1, 9};

const char* KindName(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::Application: return "application";
    case FirmwareKind::LanDriver: return "LAN driver";
    case FirmwareKind::Module: return "module";
    case FirmwareKind::None: break;
    }
    return "none";
}

// The store's picture recording is a copy of the device's own screen.
std::vector<Recording> DeviceRecordings()
{
    // The picture function shares ownership of this screen, so the pixels stay available after the
    // function returns, for as long as a copy of the options' callback exists.
    auto screen = std::make_shared<const DeviceScreen>();
    RecordingsOptions options;
    options.picture = [screen](int column, std::span<uint8_t, kPictureRows> rows) {
        for (int row = 0; row < kPictureRows; ++row)
            rows[static_cast<size_t>(row)] = screen->pixel(column, row);
    };
    return StandardRecordings(options);
}
}  // namespace

DeviceModel::DeviceModel(SimConfig config)
    : config_(config), screen_(config.screenMode), recorder_(DeviceRecordings())
{
    registerCommands();
}

// The one table of commands the device understands; each entry names its code, how
// long the command is and who handles it.
void DeviceModel::registerCommands()
{
    auto handler = [this](void (DeviceModel::*member)(std::span<const uint8_t>)) {
        return [this, member](std::span<const uint8_t> bytes) { (this->*member)(bytes); };
    };
    auto firmwareStart = [this](FirmwareKind kind) {
        return [this, kind](std::span<const uint8_t> bytes) { onFirmwareStart(kind, bytes); };
    };
    parser_.add({CMD_IDENTIFY, "identify", FixedLength(1), handler(&DeviceModel::onIdentify)});
    parser_.add({CMD_VERSIONS, "versions", FixedLength(1), handler(&DeviceModel::onVersions)});
    parser_.add({CMD_FW_APP_START, "application start", FixedLength(kShortStartBytes),
                 firmwareStart(FirmwareKind::Application)});
    parser_.add({CMD_FW_LAN_START, "LAN driver start", FixedLength(kShortStartBytes),
                 firmwareStart(FirmwareKind::LanDriver)});
    parser_.add({CMD_FW_MODULE_START, "module start", FixedLength(kModuleStartBytes),
                 firmwareStart(FirmwareKind::Module)});
    parser_.add({CMD_MEM_READ, "memory read", FixedLength(1), handler(&DeviceModel::onMemoryRead)});
    parser_.add({CMD_MEM_WRITE, "memory write", FixedLength(kMemWriteBytes), handler(&DeviceModel::onMemoryWrite)});
    parser_.add({NextRequest, "next request / scan acknowledgement", FixedLength(1), handler(&DeviceModel::onZeroByte)});
    parser_.add({CMD_SCAN_DISPLAY, "scan display", FixedLength(ScreenScan::kCommandBytes),
                 handler(&DeviceModel::onScanDisplay)});
    parser_.add({CMD_SCAN_CANCEL, "scan cancel", FixedLength(1), handler(&DeviceModel::onScanCancel)});

    parser_.add({CMD_RECORDER, "recorder", RecorderExchange::CommandLength, handler(&DeviceModel::onRecorder)});

    // Firmware packets and upload packets never overlap: each starts with its own command.
    parser_.setPacketMode(
        [this] {
            // The parser asks this before each item, so a handler switches between commands and
            // packets just by changing the state of firmware_ or recorder_. When both answer 0,
            // the next byte is read as a command code.
            const size_t firmware = firmware_.nextPacketLength();
            return firmware > 0 ? firmware : recorder_.packetLength();
        },
        [this](std::span<const uint8_t> packet) {
            // For a packet the parser calls nothing between the length question and this handler,
            // so the same test picks the receiver whose length cut the packet.
            if (firmware_.nextPacketLength() > 0)
                onFirmwarePacket(packet);
            else
                onRecorderPacket(packet);
        });
    parser_.setUnknownHandler([this](uint8_t code) { onUnknown(code); });
    // A run of read requests ends with anything else the program sends, and so does
    // a running scan with anything but its acknowledgements.
    parser_.setCommandObserver([this](uint8_t code) {
        // This runs before the command's own handler: a 0 byte reaches onZeroByte with the scan
        // still running, while a new scan display command finds the old scan already cancelled.
        if (code != CMD_MEM_READ)
            memory_.restartReads();
        if (code != NextRequest)
            scan_.cancel();
    });
}

void DeviceModel::receive(std::span<const uint8_t> bytes, Clock::time_point now)
{
    // Handlers that schedule replies count from now_, so it has to be set before the parser runs.
    now_ = now;
    // In this mode one call gets one 0, however many bytes it carries, and the parser does not see
    // them.
    if (ackAnything_) {
        // A device that never saw a start command, answering whatever comes.
        log("acknowledging " + std::to_string(bytes.size()) + " bytes blindly");
        reply(ACK);
        return;
    }
    parser_.feed(bytes);
}

void DeviceModel::runDue(Clock::time_point now)
{
    now_ = now;
    while (!tasks_.empty() && tasks_.begin()->first <= now) {
        // The task is moved out and its entry erased before it runs, so a task may add or clear
        // entries in tasks_ without destroying itself. The loop looks at the front again each time
        // and so picks up a new task that is already due.
        auto task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        task();
    }
}

std::optional<DeviceModel::Clock::time_point> DeviceModel::nextDue() const
{
    if (tasks_.empty())
        return std::nullopt;
    return tasks_.begin()->first;
}

void DeviceModel::clientAccepted()
{
    // The reset has to come first: it empties writes_ and clears ackAnything_, so the unasked
    // zeros queued below would be lost if it came later. The exchange then uses up the armed flag,
    // which limits blind acknowledging to a single connection.
    resetConnection();
    ackAnything_ = std::exchange(ackAnythingNext_, false);
    if (ackAnything_) {
        log("new connection: acknowledging anything, starting with an unasked 0");
        reply(ACK);
    }
    if (config_.zerosAtConnect > 0) {
        log("new connection: " + std::to_string(config_.zerosAtConnect) + " unasked status words 0");
        for (int i = 0; i < config_.zerosAtConnect; ++i)
            reply(ACK);
    }
}

// ackAnythingNext_ is not cleared here, because a dropped firmware packet arms it for the
// following connection and it must last until clientAccepted takes it.
void DeviceModel::resetConnection()
{
    ackAnything_ = false;
    closeRequested_ = false;
    parser_.reset();
    tasks_.clear();
    // The tasks just cleared include those that would have sent held frames and lowered this
    // count, so it restarts at 0 with them.
    framesHeld_ = 0;
    if (firmware_.receiving())
        firmware_.abort();
    memory_.restartReads();
    scan_.cancel();
    recorder_.reset();
    writes_.clear();
}

std::vector<std::vector<uint8_t>> DeviceModel::takeWrites()
{
    // Counted before the queue is emptied, so writesMade() gives the same total before and after
    // this call.
    writesTaken_ += writes_.size();
    return std::exchange(writes_, {});
}

std::vector<std::string> DeviceModel::takeLog()
{
    return std::exchange(log_, {});
}

void DeviceModel::onIdentify(std::span<const uint8_t>)
{
    // The override has two layers: an empty outer optional means the configured reply applies,
    // while a set outer one holding nullopt means no answer at all.
    const std::optional<int> code = identifyOverride_ ? *identifyOverride_ : std::optional<int>(config_.identifyReply);
    log("identify -> " + (code ? std::to_string(*code) : std::string("silent")));
    reply(code);
}

void DeviceModel::onVersions(std::span<const uint8_t>)
{
    log("versions");
    if (silent_)
        return;
    const uint32_t first = FRAME_VERSIONS | static_cast<uint32_t>(config_.lanVersion) << 8;
    // The device value fills the low half and the software version the high half: the defaults
    // 0x0001 and 0x010 give 0x00100001. Both words travel in a single frame.
    const uint32_t second = config_.deviceValue | static_cast<uint32_t>(static_cast<uint16_t>(config_.softwareVersion)) << 16;
    std::vector<uint8_t> payload = Word(first);
    const std::vector<uint8_t> secondBytes = Word(second);
    payload.insert(payload.end(), secondBytes.begin(), secondBytes.end());
    writes_.push_back(EncodeFrame(payload));
    lastReplySent("identification");
}

void DeviceModel::onFirmwareStart(FirmwareKind kind, std::span<const uint8_t> command)
{
    const bool isModule = kind == FirmwareKind::Module;
    // The size is the last four bytes of the command: offset 1 in the short form, and offset 9 - 4
    // = 5 in the module form, behind the marker at offsets 1 to 4.
    const uint32_t size = ReadLe32(command.subspan(isModule ? kModuleStartBytes - 4 : 1));
    const bool markerOk = !isModule || std::equal(kModuleMarker.begin(), kModuleMarker.end(), command.begin() + 1);
    log(std::string("firmware start: ") + KindName(kind) + ", " + std::to_string(size) + " bytes");
    // A new start abandons whatever the previous one left pending.
    tasks_.clear();
    firmware_.announce(kind, size, markerOk);
    // reply returns false for an empty code, so the dereference after it has a value. Clearing is
    // scheduled only if the factory image code really was queued; silence or another code ends the
    // start here.
    if (!reply(faults_.startReply) || *faults_.startReply != ACK_FACTORY_IMAGE)
        return;
    const auto clearing = std::chrono::milliseconds(std::max(0, config_.clearingMs));
    const int progress = std::max(0, config_.progressRepliesDuringClearing);
    // Progress replies divide the clearing time evenly: with 300 ms and two replies they fall due
    // at 100 and 200 ms, and the ready word at 300.
    for (int i = 1; i <= progress; ++i)
        schedule(clearing * i / (progress + 1), [this] { reply(ACK_APPLICATION); });
    // Tasks with equal times run in the order they were added, so even with a clearing time of 0
    // the ready word follows the progress replies.
    schedule(clearing, [this] { onClearingDone(); });
}

void DeviceModel::onClearingDone()
{
    // Without a ready 0 the program gives up, so its next bytes are commands again.
    if (!reply(faults_.readyReply) || *faults_.readyReply != ACK) {
        log("firmware: not ready");
        return;
    }
    log("firmware: ready");
    firmware_.beginPackets();
}

void DeviceModel::onFirmwarePacket(std::span<const uint8_t> packet)
{
    // Read before accept() takes the packet, so that it is the 0-based index the fault settings
    // use. Their default of -1 matches no packet.
    const int index = firmware_.packetsReceived();
    if (index == faults_.dropAtPacket) {
        log("firmware packet " + std::to_string(index) + " -> dropping the link");
        firmware_.abort();
        closeRequested_ = true;
        ackAnythingNext_ = true;
        return;
    }
    firmware_.accept(packet);
    // A configured reply of ACK is no fault and takes the normal path below. An empty reply
    // differs from ACK, so silence does count as one.
    const bool failing = index == faults_.failPacket && faults_.failPacketReply != std::optional<int>(ACK);
    if (failing) {
        log("firmware packet " + std::to_string(index) + " -> fault");
        reply(faults_.failPacketReply);
        firmware_.abort();
        return;
    }
    replyProgress(config_.progressRepliesPerPacket);
    if (!reply(ACK, index == faults_.duplicateAckPacket))
        firmware_.abort();  // the program times out and goes back to commands
    // Receiving may have ended normally or through the abort above, so the result decides what is
    // logged and whether this was the last reply of the update.
    if (!firmware_.receiving()) {
        log("firmware: " + std::to_string(firmware_.packetsReceived()) + " packets, " +
            (firmware_.result().complete ? "complete" : "incomplete"));
        if (firmware_.result().complete)
            lastReplySent("firmware update");
    }
}

void DeviceModel::onUnknown(uint8_t code)
{
    log("unknown command byte " + std::to_string(code) + " skipped");
}

void DeviceModel::onMemoryRead(std::span<const uint8_t>)
{
    const std::optional<std::vector<uint8_t>> answer = memory_.answerRead();
    if (!answer || silent_) {
        log("memory read -> silent");
        return;
    }
    log("memory read -> " + std::to_string(answer->size()) + " bytes");
    writes_.push_back(EncodeFrame(*answer));
    // Byte 4 of the answer is compared with the last slot's number. The size is tested first
    // because a short answer might not reach that byte.
    if (answer->size() >= 8 && (*answer)[4] == kMemorySlots)
        lastReplySent("memory read");
}

void DeviceModel::onMemoryWrite(std::span<const uint8_t> command)
{
    const std::optional<int> code = memory_.write(command);
    log("memory write slot " + std::to_string(command[1]) + " -> " + (code ? std::to_string(*code) : "silent"));
    // The exchange ends with the last slot only if its reply was queued; a write that stays
    // unanswered does not trigger the close.
    if (reply(code, memory_.answersTwice(command[1])) && command[1] == kMemorySlots)
        lastReplySent("memory write");
}

// A 0 byte acknowledges a scan column while the scan waits for one, and is a
// NextRequest otherwise.
void DeviceModel::onZeroByte(std::span<const uint8_t>)
{
    // If taking the acknowledgement leaves the scan inactive, its last column has been confirmed
    // and the scan counts as completed. That count selects the frame the next scan shows when
    // screenMotion is on.
    if (scan_.acknowledge()) {
        if (!scan_.active())
            ++scansCompleted_;
        sendScanPayloads();
        return;
    }
    onNextRequest();
}

void DeviceModel::onScanDisplay(std::span<const uint8_t> command)
{
    // setConfig may have changed the mode since the last scan. The rebuild must precede showFrame,
    // which draws into the screen's pixels, and both must precede start, which is given the
    // finished screen.
    if (screen_.mode() != config_.screenMode)
        screen_ = DeviceScreen(config_.screenMode);
    if (config_.screenMotion)
        screen_.showFrame(scansCompleted_);
    scan_.start(screen_, command);
    const ScreenRect area = scan_.area();
    log("scan display " + std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.w) +
        "x" + std::to_string(area.h));
    sendScanPayloads();
}

void DeviceModel::onScanCancel(std::span<const uint8_t>)
{
    log("scan cancel after " + std::to_string(scan_.columnsSent()) + " columns");
    scan_.cancel();
}

void DeviceModel::sendScanPayloads()
{
    if (silent_)
        return;
    // Sends what the scan can release now, one write per payload, until it has nothing more to
    // give; the next acknowledgement brings control back here.
    while (std::optional<std::vector<uint8_t>> payload = scan_.nextPayload())
        writes_.push_back(EncodeFrame(*payload));
    // Without the width test an area of width 0 would count as finished, with 0 of 0 columns sent.
    if (scan_.area().w > 0 && scan_.columnsSent() == scan_.area().w)
        lastReplySent("scan");
}

void DeviceModel::onRecorder(std::span<const uint8_t> command)
{
    send(recorder_.command(command));
}

// The next list entry, or the next sixteen blocks of a recording.
void DeviceModel::onNextRequest()
{
    // Blocks of the last request that had not gone out yet: a program that asks for
    // more before it has them all is early.
    if (recorder_.sendingBlocks() || framesHeld_ > 0)
        blocksUnsentAtRequests_.push_back(static_cast<int>(framesHeld_));
    // Comes after the unsent count is recorded, because send may add this request's own held
    // frames to framesHeld_.
    send(recorder_.next());
}

void DeviceModel::onRecorderPacket(std::span<const uint8_t> packet)
{
    send(recorder_.packet(packet));
}

void DeviceModel::send(ExchangeOutput output)
{
    log(std::move(output.log));
    if (!silent_) {
        for (auto& frame : output.frames)
            writes_.push_back(std::move(frame));
    }
    if (!silent_ && !output.heldFrames.empty()) {
        // Added before the frames move into the task, which subtracts the same number when it
        // runs. In between, the count shows onNextRequest how many are still waiting.
        framesHeld_ += output.heldFrames.size();
        schedule(output.holdFor, [this, held = std::move(output.heldFrames)] {
            framesHeld_ -= held.size();
            writes_.insert(writes_.end(), held.begin(), held.end());
        });
    }
    // A close asked for by the exchange takes effect even on a silent device, whereas finishing an
    // exchange counts only if replies are being sent.
    if (output.close)
        closeRequested_ = true;
    if (output.finished && !silent_)
        lastReplySent("recorder exchange");
}

// Only raises the flag that takeCloseRequest hands over. Frames already queued stay in writes_, so
// the owner has to collect them before it closes the connection.
void DeviceModel::lastReplySent(const char* exchange)
{
    if (!config_.closeAfterLastReply)
        return;
    log(std::string(exchange) + ": last reply sent, closing the connection");
    closeRequested_ = true;
}

bool DeviceModel::reply(std::optional<int> code)
{
    if (silent_ || !code)
        return false;
    writes_.push_back(EncodeFrame(Word(static_cast<uint32_t>(*code))));
    return true;
}

bool DeviceModel::reply(std::optional<int> code, bool twice)
{
    if (!reply(code))
        return false;
    if (twice) {
        auto& frame = writes_.back();
        // A vector must not be given its own iterators to insert from, hence the separate copy.
        // Appending to the same entry makes both frames leave in one write.
        const std::vector<uint8_t> copy = frame;
        frame.insert(frame.end(), copy.begin(), copy.end());
    }
    return true;
}

void DeviceModel::replyProgress(int count)
{
    for (int i = 0; i < count; ++i)
        reply(ACK_APPLICATION);
}

void DeviceModel::schedule(Clock::duration after, std::function<void()> task)
{
    // now_ is the time of the latest receive or runDue call, not a fresh clock reading, so delays
    // are measured from the event being handled.
    tasks_.emplace(now_ + after, std::move(task));
}

void DeviceModel::log(std::string line)
{
    log_.push_back(std::move(line));
}

}  // namespace lyr::sim
