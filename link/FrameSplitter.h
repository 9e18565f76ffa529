#pragma once
// Cuts the device's byte stream into frames: a 32-bit little-endian total length
// (prefix included, 8..8204) followed by the payload. Plain bytes in, payloads out.
//
// A prefix is read as soon as four bytes wait and no frame is under way, whatever
// the number of bytes waiting: TCP may split the stream at any byte. Every complete
// frame is taken at once. A length outside 8..8204 means the stream is out of step;
// the caller then drops the connection, since the bytes that follow would be read
// from the middle of a frame as if they were a prefix.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lyr {

class FrameSplitter {
public:
    enum class Status { Ok, BadLength };

    // Appends received bytes to the input buffer.
    void append(const uint8_t* data, size_t count);
    // Room for `count` more bytes at the end of the input buffer, to receive into
    // without a copy; commit() then keeps the first `received` of them.
    std::span<uint8_t> appendSpace(size_t count);
    void commit(size_t received);
    // Moves every complete frame's payload, in order, to `frames`. Stops at a bad
    // length and reports it; the caller must reset() before feeding more.
    Status takeFrames(std::vector<std::vector<uint8_t>>& frames);
    // Discards the input buffer and any frame under way.
    void reset();

    size_t buffered() const { return end_ - head_; }
    uint32_t badLength() const { return badLength_; }  // the prefix that stopped takeFrames()
    bool frameUnderWay() const { return expected_ != 0; }

private:
    void compact();
    void makeRoom(size_t count);

    std::vector<uint8_t> input_;  // its size is the room; bytes [head_, end_) are unread
    size_t head_ = 0;
    size_t end_ = 0;
    uint32_t expected_ = 0;    // payload length of the frame under way, 0 = none
    uint32_t badLength_ = 0;
};

}  // namespace lyr
