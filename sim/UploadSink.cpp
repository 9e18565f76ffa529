/*
 * Reassembles an upload in memory and works out the answers due on the way, with refusals and
 * repeats taken from the faults set beforehand. announce() clears the previous upload and decides
 * check point 0; accept() then stores packets and decides a further check point after every
 * fourth. Outside an upload accept() ignores what it gets.
 */
#include "sim/UploadSink.h"

#include <algorithm>

#include "sim/Frame.h"

namespace lyr::sim {

namespace {
constexpr size_t kDataBytes = 256;
constexpr int kPacketsPerCheck = 4;
constexpr int kAccepted = 0;
}  // namespace

int UploadSink::announce(uint32_t size)
{
    result_ = UploadResult{};
    duplicated_.reset();
    result_.announcedSize = size;
    data_.clear();
    // Rounded up, so 257 bytes take 2 packets; the sum is 64-bit so that a size near the top of
    // uint32_t cannot wrap.
    expected_ = static_cast<int>((uint64_t{size} + kDataBytes - 1) / kDataBytes);
    receiving_ = true;
    const int answer = answerCheck(0);
    receiving_ = answer == kAccepted && expected_ > 0;
    result_.complete = answer == kAccepted && expected_ == 0;
    return answer;
}

std::optional<int> UploadSink::accept(std::span<const uint8_t> packet)
{
    if (!receiving_ || packet.size() != kUploadPacketBytes)
        return std::nullopt;
    // A wrong offset is only noted: the data is still appended in order of arrival.
    if (ReadLe32(packet) != static_cast<uint64_t>(result_.packets) * kDataBytes)
        result_.offsetsOk = false;
    const auto data = packet.subspan(4);
    // Index i ^ 3 reads each group of four backwards: 0, 1, 2, 3 become 3, 2, 1, 0.
    for (size_t i = 0; i < kDataBytes; ++i)
        data_.push_back(data[i ^ 3]);
    ++result_.packets;
    if (result_.packets == expected_) {
        receiving_ = false;
        result_.complete = true;
    }
    if (result_.packets % kPacketsPerCheck != 0)
        return std::nullopt;
    const int answer = answerCheck(result_.packets / kPacketsPerCheck);
    // A refusal after the last packet takes back the completion set above.
    if (answer != kAccepted) {
        receiving_ = false;
        result_.complete = false;
    }
    return answer;
}

int UploadSink::answerCheck(int check)
{
    const int answer = check == faults_.refuseAtCheck ? faults_.refusalCode : kAccepted;
    if (check == faults_.duplicateAt)
        duplicated_ = answer;
    return answer;
}

std::optional<int> UploadSink::lateDuplicateBefore(int check) const
{
    if (check != faults_.duplicateLateAtCheck || faults_.duplicateLateAtCheck <= faults_.duplicateAt)
        return std::nullopt;
    return duplicated_;
}

UploadResult UploadSink::result() const
{
    UploadResult result = result_;
    const size_t kept = std::min<size_t>(data_.size(), result_.announcedSize);
    result.file.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(kept));
    result.paddingOk = std::all_of(data_.begin() + static_cast<std::ptrdiff_t>(kept), data_.end(),
                                   [](uint8_t byte) { return byte == 0xFF; });
    return result;
}

}  // namespace lyr::sim
