#pragma once
// How the simulator's own socket layer shapes the link: a one-way delay with jitter in
// both directions, a rate limit on what the device sends, and pauses of its sending.
// The default is plain loopback, where nothing is shaped. Named profiles stand for
// the links the receiver's access point gives in practice (see sim/readme.md).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyr::sim {

struct LinkSettings {
    double rateMbit = 0;                  // what the device sends, in Mbit/s (10^6 bit); 0: no limit
    std::chrono::microseconds delay{0};   // one way, in each direction
    std::chrono::microseconds jitter{0};  // each way, drawn evenly from -jitter to +jitter
    // In each second of a connection the device's sending pauses with this chance,
    // for stallLength, at a point of that second drawn from the seed too.
    double stallChancePerSecond = 0;
    std::chrono::milliseconds stallLength{0};
    uint64_t seed = 1;  // every random choice of a connection comes from it and the connection's number
    // For tests: one pause of stallOnceLength once this many bytes have left the device
    // on a connection (every connection has its own).
    std::optional<uint64_t> stallOnceAfterBytes;
    std::chrono::milliseconds stallOnceLength{0};

    // Anything to shape at all; false for plain loopback.
    bool emulated() const;
    // What the device sends, in bytes a second; 0: no limit.
    uint64_t bytesPerSecond() const;
};

// The profile of that name (loopback, wlan-good, wlan-field, wlan-poor), or nothing.
std::optional<LinkSettings> LinkProfile(std::string_view name);
std::vector<std::string> LinkProfileNames();
// The help of the option that picks a profile, the same in lyrsim and lyr71.
std::string LinkProfileHelp();

}  // namespace lyr::sim
