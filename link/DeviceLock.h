#pragma once
// One device's lock on this machine: an flock() on its lock file, held by the program
// that holds (or keeps trying to hold) that device's connection. The system drops it
// when the process ends, however it ends. The holder writes its program name and pid
// into the file, so that a program that finds the lock taken can name it.
//
// A program that wants the device asks for it with a DeviceRequest: a shared flock on
// the device's request file, held while it waits. The holder sees it with asked().
//
// Without a usable lock folder (DeviceLockPlace.h) there is nobody to agree with:
// taking always succeeds and nobody ever asks.

#include <QString>
#include <cstdint>
#include <optional>

#include "link/DeviceLockPlace.h"

namespace lyr {

// A file descriptor that closes itself.
class LockFile {
public:
    LockFile() = default;
    explicit LockFile(const QString& path);  // opened read-write, made 0600 when missing
    ~LockFile();
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class DeviceLock {
public:
    // `program` is the name the holder is shown by: "lyr71", "lyrctl".
    DeviceLock(const QString& host, uint16_t port, QString program);
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    // Takes the lock when it is free, without waiting; true when this object holds it.
    bool tryTake();
    void release();
    bool held() const { return held_; }

    // Who holds the lock when another program does, "lyr71 (pid 1234)", read from its
    // file; empty when that is not known (yet).
    QString holder() const;
    // Another program waits for the device.
    bool asked();

    // The files, or nullopt without a usable lock folder.
    const std::optional<DeviceLockPaths>& paths() const { return paths_; }

private:
    bool open();
    void writeHolder();

    std::optional<DeviceLockPaths> paths_;
    QString program_;
    LockFile lock_;
    LockFile request_;  // probed by asked()
    bool held_ = false;
};

// Says "a program waits for this device" for as long as it lives.
class DeviceRequest {
public:
    DeviceRequest(const QString& host, uint16_t port);

    // Holds the shared lock on the request file, taking it again when the holder's probe
    // was in the way; true while it holds it (or there is no lock folder).
    bool keep();

private:
    std::optional<DeviceLockPaths> paths_;
    LockFile request_;
    bool asking_ = false;
};

}  // namespace lyr
