#pragma once
// A plain TCP socket to the simulator on 127.0.0.1, Nagle off: what the benchmarks'
// bare clients are built on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace lyr::bench {

class LoopbackSocket {
public:
    LoopbackSocket() = default;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool connect(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    int fd() const { return fd_; }

    // Exactly `count` bytes, however they come; false on a broken link.
    bool readExactly(uint8_t* into, size_t count)
    {
        for (size_t done = 0; done < count;) {
            const ssize_t got = ::recv(fd_, into + done, count - done, 0);
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    }

private:
    int fd_ = -1;
};

}  // namespace lyr::bench
