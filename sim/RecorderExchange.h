#pragma once
// The device's side of the recorder commands, without sockets: the list, the
// download of a recording and the upload, each answer as the frames to write.
//
// Commands reach it as CMD_RECORDER (13) with a sub-code: 1 starts the list, 2 with
// a row byte requests a recording, 3 with a 32-bit size announces an upload.
// NextRequest (the single byte 0) asks for the next list entry, or for the next
// sixteen data blocks once a recording's header went out. Upload packets carry no
// command byte; packetLength() says when the stream is to be cut into them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Recordings.h"
#include "sim/UploadSink.h"

namespace lyr::sim {

struct DownloadFaults {
    std::optional<int> headerStatus;  // this status word (4, 6) instead of the file header
    int wrongSequenceAtBlock = -1;    // this block carries the sequence number of the one after it
    int silentFromBlock = -1;         // from this block on nothing more is sent
    int closeAtBlock = -1;            // the connection is closed instead of sending this block
    int onlyRow = -1;                 // the faults hit the downloads of this row only; -1: of every row
    // The last block of every sixteen goes out this much later than the others, in a
    // write of its own (0: with them).
    std::chrono::milliseconds holdLastBlock{0};
};

struct ExchangeOutput {
    std::vector<std::vector<uint8_t>> frames;  // each one a frame to write, in order
    bool close = false;                        // close the connection after the frames
    bool finished = false;                     // the frames end the exchange (its last reply)
    std::string log;                           // what happened, for the simulator's log
    std::vector<std::vector<uint8_t>> heldFrames;  // go out holdFor after the frames
    std::chrono::milliseconds holdFor{0};
};

class RecorderExchange {
public:
    // Sent after the last list entry: any status word other than 0 and 85 ends the list.
    static constexpr uint32_t kListEnd = 0xFF;
    static constexpr uint32_t kNoSuchRecording = 6;

    explicit RecorderExchange(std::vector<Recording> recordings = StandardRecordings());

    std::vector<Recording>& recordings() { return recordings_; }
    void setDownloadFaults(const DownloadFaults& faults) { faults_ = faults; }
    void setUploadFaults(const UploadFaults& faults) { upload_.setFaults(faults); }
    // A device that answers the list request and every request for more with a bare
    // status word 0: never an entry, never the end.
    void setListWithoutEntries(bool on) { listWithoutEntries_ = on; }
    UploadResult uploadResult() const { return upload_.result(); }

    // Length of a recorder command judged from its first bytes (code, sub-code): a
    // result larger than head.size() means "wait for that many bytes".
    static size_t CommandLength(std::span<const uint8_t> head);

    ExchangeOutput command(std::span<const uint8_t> bytes);  // a whole recorder command
    ExchangeOutput next();                                    // NextRequest
    size_t packetLength() const { return upload_.nextPacketLength(); }
    // A download's blocks are being sent, request by request.
    bool sendingBlocks() const { return state_ == State::Sending; }
    ExchangeOutput packet(std::span<const uint8_t> bytes);

    // The connection went away: a running list, download or upload is dropped.
    void reset();

private:
    enum class State { Idle, Listing, Sending };

    ExchangeOutput startList();
    ExchangeOutput nextEntry();
    ExchangeOutput startDownload(uint8_t row);
    ExchangeOutput nextBlocks();
    ExchangeOutput announceUpload(uint32_t size);

    std::vector<uint8_t> entryFrame(const Recording& recording) const;
    std::vector<uint8_t> blockFrame(const Recording& recording, uint32_t block) const;

    std::vector<Recording> recordings_;
    DownloadFaults faults_;
    DownloadFaults current_;  // the faults of the download under way
    UploadSink upload_;
    State state_ = State::Idle;
    bool listWithoutEntries_ = false;
    size_t nextEntry_ = 0;
    size_t row_ = 0;
    uint32_t nextBlock_ = 0;
};

}  // namespace lyr::sim
