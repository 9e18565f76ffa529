#pragma once
// The device's side of an upload to its recording store: the announced size, then
// 260-byte packets (a little-endian offset and 256 data bytes, every group of four
// in reverse order). It answers the announcement and every fourth packet, and keeps
// the reassembled file for tests to check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lyr::sim {

inline constexpr size_t kUploadPacketBytes = 260;

struct UploadFaults {
    // Check point that is refused: 0 is the announcement, n the answer after packet
    // 4n. -1 refuses none.
    int refuseAtCheck = -1;
    int refusalCode = 6;
    // Check point whose answer is sent twice (-1: none).
    int duplicateAt = -1;
    // With duplicateAt: the second copy goes out late, once the packets of this later
    // check point have been received, just before that check point's own answer
    // (-1: right behind the first copy).
    int duplicateLateAtCheck = -1;
};

struct UploadResult {
    uint32_t announcedSize = 0;
    std::vector<uint8_t> file;  // data in file order, cut to the announced size
    int packets = 0;
    bool complete = false;      // every expected packet arrived
    bool offsetsOk = true;      // every packet carried the offset of its place
    bool paddingOk = true;      // the bytes past the file's end were 0xFF
};

class UploadSink {
public:
    void setFaults(const UploadFaults& faults) { faults_ = faults; }

    // Starts an upload and returns the answer: 0, or the refusal code.
    int announce(uint32_t size);
    bool receiving() const { return receiving_; }
    size_t nextPacketLength() const { return receiving_ ? kUploadPacketBytes : 0; }
    // Takes one packet; returns the answer due after it, if one is.
    std::optional<int> accept(std::span<const uint8_t> packet);
    void abort() { receiving_ = false; }
    bool duplicatesAnswer(int check) const { return check == faults_.duplicateAt && faults_.duplicateLateAtCheck < 0; }
    // The answer to send again before check point `check`'s own answer, if one is due.
    std::optional<int> lateDuplicateBefore(int check) const;

    UploadResult result() const;

private:
    int answerCheck(int check);

    UploadFaults faults_;
    UploadResult result_;
    std::vector<uint8_t> data_;  // every data byte received, padding included
    int expected_ = 0;
    std::optional<int> duplicated_;  // the answer given at check point duplicateAt
    bool receiving_ = false;
};

}  // namespace lyr::sim
