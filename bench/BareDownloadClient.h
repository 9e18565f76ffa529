#pragma once
// The least a client must do to download a recording from the device: plain POSIX
// sockets, blocking reads of whole frames, the next sixteen blocks asked for once the
// last sixteen have come. The yard stick for "Copy File" through the program's link
// and operation.

#include <QElapsedTimer>
#include <array>
#include <cstdint>
#include <span>
#include <sys/socket.h>
#include <vector>

#include "bench/LoopbackSocket.h"
#include "link/Protocol.h"
#include "recorder/RecorderCommands.h"

namespace lyr::bench {

class BareFrameClient {
public:
    bool connect(uint16_t port) { return socket_.connect(port); }
    bool send(std::span<const uint8_t> bytes)
    {
        return ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The payload of the next frame; empty on a broken link.
    const std::vector<uint8_t>& frame()
    {
        std::array<uint8_t, 4> length{};
        payload_.clear();
        if (!socket_.readExactly(length.data(), length.size()))
            return payload_;
        payload_.resize(ReadLe32(length) - 4);
        if (!socket_.readExactly(payload_.data(), payload_.size()))
            payload_.clear();
        return payload_;
    }

private:
    LoopbackSocket socket_;
    std::vector<uint8_t> payload_;
};

// Seconds for the whole recording in `row`, from the request to its last block; a
// negative value on failure.
inline double BareDownload(uint16_t port, uint8_t row = 0)
{
    BareFrameClient client;
    if (!client.connect(port))
        return -1;
    QElapsedTimer clock;
    clock.start();
    if (!client.send(recorder::FileRequest(row)))
        return -1;
    const auto& header = client.frame();
    if (header.size() != size_t(kFileHeaderBytes))
        return -1;
    const uint32_t blocks = ReadLe32(header, 4) / 16;
    for (uint32_t received = 0; received < blocks;) {
        if (!client.send(std::array<uint8_t, 1>{NextRequest}))
            return -1;
        for (int i = 0; i < 16 && received < blocks; ++i, ++received) {
            if (client.frame().size() != size_t(kDataBlockBytes))
                return -1;
        }
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace lyr::bench
