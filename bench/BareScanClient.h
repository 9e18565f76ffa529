#pragma once
// The least a client must do to pull a display scan from the device: plain POSIX
// sockets, no threads, no event loop. It sends the request, reads what comes, and
// acknowledges the columns of each read at once with as many zero bytes. The yard
// stick for the scan through the program's link and operation.

#include <sys/socket.h>

#include <cstdint>
#include <span>
#include <vector>

#include "bench/LoopbackSocket.h"

namespace lyr::bench {

class BareScanClient {
public:
    bool connect(uint16_t port) { return socket_.connect(port); }

    // Sends the request and reads until `columns` column frames have come; false on
    // a closed or failing socket.
    bool pull(std::span<const uint8_t> request, int columns)
    {
        if (!sendAll(request))
            return false;
        std::vector<uint8_t> stream;
        int received = 0;
        uint8_t buffer[65536];
        while (received < columns) {
            const ssize_t count = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            stream.insert(stream.end(), buffer, buffer + count);
            const int columnsRead = takeFrames(stream);
            if (columnsRead < 0)
                return false;
            received += columnsRead;
            if (columnsRead > 0 && !sendAll(std::vector<uint8_t>(static_cast<size_t>(columnsRead), 0)))
                return false;
        }
        return true;
    }

private:
    // Removes the complete frames from the front of the stream; returns how many of
    // them were columns (anything but a 4-byte status word); -1 for a length that
    // cannot be a frame.
    static int takeFrames(std::vector<uint8_t>& stream)
    {
        size_t at = 0;
        int columns = 0;
        while (stream.size() - at >= 4) {
            const uint32_t total = stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 | uint32_t(stream[at + 3]) << 24;
            if (total < 8)
                return -1;
            if (stream.size() - at < total)
                break;
            columns += total - 4 != 4 ? 1 : 0;
            at += total;
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
        return columns;
    }

    bool sendAll(std::span<const uint8_t> bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(socket_.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<size_t>(count);
        }
        return true;
    }

    LoopbackSocket socket_;
};

}  // namespace lyr::bench
