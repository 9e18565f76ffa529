#pragma once
// Cuts the program's command byte stream into commands. Commands carry no length
// prefix: the first byte selects a table entry whose length rule says how many bytes
// the command needs. While the device expects firmware packets, the stream is cut
// into packets of the length the packet source asks for instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lyr::sim {

// Total length of a command judged from the bytes seen so far (at least its code).
// A result larger than head.size() means: wait until that many bytes are there, then
// ask again. This lets a command whose length depends on a later byte say so.
using LengthRule = std::function<size_t(std::span<const uint8_t> head)>;
LengthRule FixedLength(size_t bytes);

using BytesHandler = std::function<void(std::span<const uint8_t>)>;

struct CommandSpec {
    uint8_t code = 0;
    std::string name;
    LengthRule length;
    BytesHandler handle;
};

class CommandParser {
public:
    void add(CommandSpec spec);  // replaces an entry with the same code
    const CommandSpec* find(uint8_t code) const;

    // pendingPacketLength() returns 0 when no packet is expected.
    void setPacketMode(std::function<size_t()> pendingPacketLength, BytesHandler handlePacket);
    void setUnknownHandler(std::function<void(uint8_t)> handleUnknown);
    // Told the code of every command (known or not) before it is handled; not told
    // about packets.
    void setCommandObserver(std::function<void(uint8_t)> observeCommand);

    void feed(std::span<const uint8_t> bytes);
    void reset();  // drops a partly received command or packet
    size_t buffered() const { return buffer_.size() - start_; }

private:
    bool handleOne();  // false when the buffered bytes do not complete anything
    void consume(size_t bytes);

    std::array<std::optional<CommandSpec>, 256> table_;
    std::function<size_t()> pendingPacketLength_;
    BytesHandler handlePacket_;
    std::function<void(uint8_t)> handleUnknown_;
    std::function<void(uint8_t)> observeCommand_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // consumed bytes stay in front until the buffer is compacted
};

}  // namespace lyr::sim
