#pragma once
// A TCP server on 127.0.0.1 that plays the device's side of the link for tests and
// for manual runs (lyrsim). One client at a time; a new client replaces the old one.
// Every public member may be called from any thread while the server thread runs. SimConfig::link: see sim/readme.md.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/DeviceModel.h"
#include "sim/FirmwareReceiver.h"
#include "sim/Frame.h"

namespace lyr::sim {

class DeviceSimulator {
public:
    explicit DeviceSimulator(SimConfig config = {});
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    bool start(uint16_t port = 0);  // listen on 127.0.0.1; 0 picks a free port
    void stop();                    // ends the server thread, closes every socket
    uint16_t port() const;

    void setConfig(const SimConfig& config);
    SimConfig config() const;
    // Outer nullopt: answer with the configured code; inner nullopt: stay silent.
    void setIdentifyOverride(std::optional<std::optional<int>> reply);
    void setFirmwareFaults(const FirmwareFaults& faults);
    FirmwareResult firmwareResult() const;

    // How everything the simulator writes is cut into chunks (replies included; on plain loopback only).
    void setChunkSizes(std::vector<size_t> sizes);  // cycled through; empty = whole writes
    void setRandomChunks(unsigned seed, size_t maxChunk);
    void setChunkDelay(std::chrono::microseconds delay);  // pause between chunks, 1 ms by default
    void setSilent(bool silent);  // keep reading, never answer by itself

    // Faults of the link itself.
    // A device that never stops sending: full-size frames of words with code 2 (no
    // effect on the common pages), back to back, replies in between.
    void setFlood(bool flood);
    // How many status words each flood frame carries (the most a frame holds unless
    // set); small frames go out many to a write. Set before setFlood(true).
    void setFloodFrameWords(size_t words);
    // Replies that fall due together go out in one write (several frames in one segment).
    void setCoalesceWrites(bool coalesce);
    // Every client is closed as soon as it has been accepted.
    void setAcceptAndClose(bool enabled);
    // A device that stops reading what the client writes (TCP then holds the client
    // back); true again reads on. Takes effect before it returns: nothing the client
    // sends from then on is read, not even the end of its connection.
    void setReading(bool reading);

    // Injection into the current connection; false when no client is connected.
    bool sendFrame(const std::vector<uint8_t>& payload);
    bool sendFrames(const std::vector<std::vector<uint8_t>>& payloads);  // in one write
    bool sendRaw(const std::vector<uint8_t>& bytes);
    void closeConnection();  // the server keeps listening; on an emulated link, once what is on its way is out

    bool isConnected() const;
    int connectionCount() const;  // clients accepted since construction
    // Until connectionCount() >= count and a client is connected.
    bool waitForConnection(int count, int timeoutMs);
    bool waitForReceived(size_t bytes, int timeoutMs);
    std::vector<uint8_t> received() const;  // every byte from every client since the last clear
    // The model's writes (DeviceModel::writesMade) whose bytes have been handed to the
    // socket, or dropped with a client that went away: what a test may expect the
    // client to be able to read, unlike what the model has only queued.
    uint64_t writesDone() const;
    void clearReceived();

    // One line per command received; called on the server thread.
    void setLogger(std::function<void(const std::string&)> logger);

    // Runs `access` on the device model under the simulator's lock, e.g. to set a
    // feature's faults or read what the device stored. Frames the model queued
    // meanwhile are sent right after.
    void withModel(const std::function<void(DeviceModel&)>& access);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lyr::sim
