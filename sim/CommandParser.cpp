#include "sim/CommandParser.h"

#include <algorithm>

namespace lyr::sim {

LengthRule FixedLength(size_t bytes)
{
    return [bytes](std::span<const uint8_t>) { return bytes; };
}

void CommandParser::add(CommandSpec spec)
{
    const uint8_t code = spec.code;
    table_[code] = std::move(spec);
}

const CommandSpec* CommandParser::find(uint8_t code) const
{
    return table_[code] ? &*table_[code] : nullptr;
}

void CommandParser::setPacketMode(std::function<size_t()> pendingPacketLength, BytesHandler handlePacket)
{
    pendingPacketLength_ = std::move(pendingPacketLength);
    handlePacket_ = std::move(handlePacket);
}

void CommandParser::setUnknownHandler(std::function<void(uint8_t)> handleUnknown)
{
    handleUnknown_ = std::move(handleUnknown);
}

void CommandParser::setCommandObserver(std::function<void(uint8_t)> observeCommand)
{
    observeCommand_ = std::move(observeCommand);
}

void CommandParser::feed(std::span<const uint8_t> bytes)
{
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (buffered() > 0 && handleOne()) {
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

void CommandParser::reset()
{
    buffer_.clear();
    start_ = 0;
}

bool CommandParser::handleOne()
{
    const std::span<const uint8_t> head(buffer_.data() + start_, buffered());
    // Handlers may switch between commands and packets, so the mode is asked afresh
    // for every item.
    const size_t packet = pendingPacketLength_ ? pendingPacketLength_() : 0;
    const CommandSpec* spec = packet > 0 ? nullptr : find(head[0]);
    if (packet == 0 && !spec) {
        // An unknown byte cannot tell how long its command is; dropping it alone is the
        // only way to find the next command boundary.
        const uint8_t code = head[0];
        consume(1);
        if (observeCommand_)
            observeCommand_(code);
        if (handleUnknown_)
            handleUnknown_(code);
        return true;
    }
    // A rule answering 0 would never move on; every command is at least its code.
    const size_t length = packet > 0 ? packet : std::max<size_t>(1, spec->length(head));
    if (length > head.size())
        return false;
    // The item is taken out before its handler runs, so a handler may reset the parser.
    const std::vector<uint8_t> item(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(length));
    consume(length);
    if (packet == 0 && observeCommand_)
        observeCommand_(item[0]);
    if (packet > 0)
        handlePacket_(item);
    else
        spec->handle(item);
    return true;
}

void CommandParser::consume(size_t bytes)
{
    start_ += bytes;
    // Compact now and then so a long transfer does not keep every byte it ever saw.
    if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

}  // namespace lyr::sim
