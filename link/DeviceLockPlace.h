#pragma once
// Where the per-device lock files live and what they are called. The folder is the
// user's own: $XDG_RUNTIME_DIR/lyr71, or without that variable a private folder in the
// temp dir. A folder that is not a real directory of this user, closed to others, is
// refused, so that a shared temp dir cannot steer where we write. File names are made
// from host and port with everything but [A-Za-z0-9.-] encoded, so no address a user
// types can reach outside the folder.

#include <QString>
#include <cstdint>
#include <optional>

namespace lyr {

// The lock folder, made (0700) when missing; nullopt when none can be had safely.
std::optional<QString> DeviceLockFolder();

// "HOST_PORT" with the host lower-cased and every byte of its UTF-8 outside
// [A-Za-z0-9.-] written as "_XX" (upper-case hex); a host too long for a file name is
// replaced by "_H" and its SHA-256. Distinct addresses give distinct stems.
QString DeviceLockStem(const QString& host, uint16_t port);

// The lock a program holds while it holds (or keeps trying to hold) the device's
// connection, and the file a program waiting for the device holds a shared lock on.
struct DeviceLockPaths {
    QString lock;
    QString request;
};
std::optional<DeviceLockPaths> DeviceLockPathsFor(const QString& host, uint16_t port);

}  // namespace lyr
