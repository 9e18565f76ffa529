/*
 * Answers the recorder's commands as a small state machine. command() starts a list, a download or
 * an upload; next() carries the list or download one step on, and packet() feeds the upload. They
 * return the frames to send, a log line and flags for a finished exchange or a connection to
 * close, and leave the sending to the caller. List and download share state_, while the upload's
 * progress lives in upload_, so starting an upload sets state_ back to Idle.
 */
#include "sim/RecorderExchange.h"

#include <algorithm>
#include <utility>

#include "link/Protocol.h"
#include "recorder/RecorderCommands.h"
#include "sim/Frame.h"

namespace lyr::sim {

namespace {

constexpr size_t kEntryTextBytes = 28;
constexpr uint32_t kBlocksPerRequest = 16;
constexpr size_t kListCommandBytes = 2;
constexpr size_t kFileCommandBytes = 3;
constexpr size_t kUploadCommandBytes = 6;

void AppendLe16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// The code word's two low bytes; the two above them are not used.
std::vector<uint8_t> ItemHead(uint16_t code)
{
    std::vector<uint8_t> bytes;
    AppendLe16(bytes, code);
    // Zero until a caller fills them by index: the file header puts its flags in byte 3, a data
    // block its sequence number in bytes 2 and 3.
    AppendLe16(bytes, 0);
    return bytes;
}

std::vector<uint8_t> StatusFrame(uint32_t status)
{
    return EncodeFrame(Word(status));
}

ExchangeOutput Reply(std::vector<uint8_t> frame, std::string log)
{
    ExchangeOutput output;
    output.frames.push_back(std::move(frame));
    output.log = std::move(log);
    return output;
}

ExchangeOutput Nothing(std::string log)
{
    ExchangeOutput output;
    output.log = std::move(log);
    return output;
}

}  // namespace

RecorderExchange::RecorderExchange(std::vector<Recording> recordings)
    : recordings_(std::move(recordings))
{
}

size_t RecorderExchange::CommandLength(std::span<const uint8_t> head)
{
    // Byte 1 decides the length, so with less than that the answer is the 2 bytes needed to ask
    // again.
    if (head.size() < 2)
        return 2;
    switch (head[1]) {
    case recorder::kFileSubCode: return kFileCommandBytes;
    case recorder::kUploadSubCode: return kUploadCommandBytes;
    default: return kListCommandBytes;  // the list, or a sub-code the device skips
    }
}

ExchangeOutput RecorderExchange::command(std::span<const uint8_t> bytes)
{
    // Covers the reads below: a file request has its row in byte 2, an upload its 4-byte size from
    // byte 2 on.
    if (bytes.size() < 2 || bytes.size() < CommandLength(bytes))
        return Nothing("recorder: short command ignored");
    switch (bytes[1]) {
    case recorder::kListSubCode: return startList();
    case recorder::kFileSubCode: return startDownload(bytes[2]);
    case recorder::kUploadSubCode: return announceUpload(ReadLe32(bytes.subspan(2)));
    default: return Nothing("recorder: unknown sub-code " + std::to_string(bytes[1]) + " skipped");
    }
}

ExchangeOutput RecorderExchange::next()
{
    switch (state_) {
    case State::Listing: return nextEntry();
    case State::Sending: return nextBlocks();
    case State::Idle: break;
    }
    return Nothing("recorder: next request with nothing running");
}

ExchangeOutput RecorderExchange::packet(std::span<const uint8_t> bytes)
{
    const std::optional<int> answer = upload_.accept(bytes);
    const std::string log = "upload packet " + std::to_string(upload_.result().packets);
    if (!answer)
        return Nothing(log);
    ExchangeOutput output = Reply(StatusFrame(static_cast<uint32_t>(*answer)), log + " -> " + std::to_string(*answer));
    // Numbers the answer for the fault lookups: 8 packets give check 2. Number 0 belongs to the
    // answer to the announcement, in announceUpload().
    const int check = upload_.result().packets / 4;
    if (upload_.duplicatesAnswer(check))
        output.frames.push_back(StatusFrame(static_cast<uint32_t>(*answer)));
    // Goes in front, so the client reads the stale answer before the current one.
    if (const auto late = upload_.lateDuplicateBefore(check))
        output.frames.insert(output.frames.begin(), StatusFrame(static_cast<uint32_t>(*late)));
    output.finished = upload_.result().complete;
    return output;
}

void RecorderExchange::reset()
{
    // The entry, row and block positions may keep old values, because startList() and
    // startDownload() set them anew.
    state_ = State::Idle;
    upload_.abort();
}

ExchangeOutput RecorderExchange::startList()
{
    state_ = State::Listing;
    nextEntry_ = 0;
    // The list command is itself answered with the first entry; next() brings the others.
    return nextEntry();
}

ExchangeOutput RecorderExchange::nextEntry()
{
    // Leaves the state and the position alone, so further requests get the same bare 0 while the
    // switch is on.
    if (listWithoutEntries_)
        return Reply(StatusFrame(0), "list: a bare 0 instead of an entry");
    // The end has a frame of its own, after the last entry. With no recordings it is the first
    // answer.
    if (nextEntry_ >= recordings_.size()) {
        state_ = State::Idle;
        ExchangeOutput output =
            Reply(StatusFrame(kListEnd), "list: end after " + std::to_string(recordings_.size()) + " entries");
        output.finished = true;
        return output;
    }
    const Recording& recording = recordings_[nextEntry_++];
    return Reply(entryFrame(recording), "list: " + recording.entry);
}

ExchangeOutput RecorderExchange::startDownload(uint8_t row)
{
    // Ends whatever list or download was running, so a refused request leaves nothing for next()
    // to continue.
    state_ = State::Idle;
    const std::string log = "file request " + std::to_string(row);
    // A negative onlyRow applies the faults to every row. With onlyRow 2, a request for row 1 gets
    // default faults instead.
    current_ = faults_.onlyRow < 0 || faults_.onlyRow == row ? faults_ : DownloadFaults{};
    // Comes before the row check, so a forced status also answers for a row that does not exist.
    if (current_.headerStatus)
        return Reply(StatusFrame(static_cast<uint32_t>(*current_.headerStatus)),
                     log + " -> status " + std::to_string(*current_.headerStatus));
    if (row >= recordings_.size())
        return Reply(StatusFrame(kNoSuchRecording), log + " -> no such recording");
    const Recording& recording = recordings_[row];
    std::vector<uint8_t> header = ItemHead(FileHeaderFrame);
    header[3] = recording.flags;
    const std::vector<uint8_t> units = Word(recording.units);
    header.insert(header.end(), units.begin(), units.end());
    // Set only once the header is built; the blocks themselves wait for next().
    state_ = State::Sending;
    row_ = row;
    nextBlock_ = 0;
    return Reply(EncodeFrame(header), log + " -> header, " + std::to_string(recording.units) + " units");
}

ExchangeOutput RecorderExchange::nextBlocks()
{
    const Recording& recording = recordings_[row_];
    // A recording of 40 blocks goes out as 0..15, 16..31 and 32..39.
    const uint32_t end = std::min(recording.blockCount(), nextBlock_ + kBlocksPerRequest);
    ExchangeOutput output;
    output.log = "blocks from " + std::to_string(nextBlock_);
    for (; nextBlock_ < end; ++nextBlock_) {
        // Blocks gathered before this one are still returned: closing at block 5 gives 0..4 and
        // then the close. Compared as signed 64-bit, a negative setting matches no block.
        if (static_cast<int64_t>(nextBlock_) == current_.closeAtBlock) {
            state_ = State::Idle;
            output.close = true;
            output.log += ", close at " + std::to_string(nextBlock_);
            return output;
        }
        // The state stays Sending and nextBlock_ stays put, so later requests in this download
        // return no frames either.
        if (current_.silentFromBlock >= 0 && nextBlock_ >= static_cast<uint32_t>(current_.silentFromBlock)) {
            output.log += ", silent from " + std::to_string(current_.silentFromBlock);
            return output;
        }
        output.frames.push_back(blockFrame(recording, nextBlock_));
    }
    // The answer that carries the last block also finishes the download; no end frame follows,
    // unlike in the list.
    if (nextBlock_ >= recording.blockCount()) {
        state_ = State::Idle;
        output.finished = true;
    }
    // Holds back the last frame of this answer, so it applies to each request that gets this far
    // and not just to the end of the file.
    if (current_.holdLastBlock.count() > 0 && !output.frames.empty()) {
        output.heldFrames.push_back(std::move(output.frames.back()));
        output.frames.pop_back();
        output.holdFor = current_.holdLastBlock;
    }
    output.log += " to " + std::to_string(nextBlock_);
    return output;
}

ExchangeOutput RecorderExchange::announceUpload(uint32_t size)
{
    state_ = State::Idle;
    const int answer = upload_.announce(size);
    ExchangeOutput output = Reply(StatusFrame(static_cast<uint32_t>(answer)),
                                  "upload of " + std::to_string(size) + " bytes -> " + std::to_string(answer));
    if (upload_.duplicatesAnswer(0))
        output.frames.push_back(StatusFrame(static_cast<uint32_t>(answer)));
    output.finished = upload_.result().complete;
    return output;
}

std::vector<uint8_t> RecorderExchange::entryFrame(const Recording& recording) const
{
    std::vector<uint8_t> payload = ItemHead(ListEntryFrame);
    // Leaves room for at least one zero after the text: 27 characters at most, longer entries are
    // cut.
    const size_t length = std::min(recording.entry.size(), kEntryTextBytes - 1);
    payload.insert(payload.end(), recording.entry.begin(), recording.entry.begin() + static_cast<std::ptrdiff_t>(length));
    // Pads the text to its fixed 28 bytes: with 10 characters the payload grows from 14 to 32.
    payload.resize(payload.size() + kEntryTextBytes - length, 0);
    return EncodeFrame(payload);
}

std::vector<uint8_t> RecorderExchange::blockFrame(const Recording& recording, uint32_t block) const
{
    uint32_t sequence = block * kUnitsPerBlock;
    // The block then carries the number of the one after it, while its data stays its own.
    if (static_cast<int64_t>(block) == current_.wrongSequenceAtBlock)
        sequence += kUnitsPerBlock;
    std::vector<uint8_t> payload = ItemHead(DataBlockFrame);
    // Only the low 16 bits are sent, so the number wraps at 65536 in long recordings.
    payload[2] = static_cast<uint8_t>(sequence);
    payload[3] = static_cast<uint8_t>(sequence >> 8);
    const Block bytes = recording.block(block);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return EncodeFrame(payload);
}

}  // namespace lyr::sim
