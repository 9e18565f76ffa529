#pragma once
// Where the device is: "HOST[:PORT]" on the command line, or the persistent setting
// the window edits. The default is loopback, where the simulator listens.

#include <QString>
#include <cstdint>
#include <optional>

namespace lyr {

struct DeviceAddress {
    QString host = QStringLiteral("127.0.0.1");
    uint16_t port = 55555;
    QString text() const { return QStringLiteral("%1:%2").arg(host).arg(port); }
};

// "HOST" or "HOST:PORT"; nullopt for an empty host or a port outside 1..65535.
std::optional<DeviceAddress> ParseDeviceAddress(const QString& text);

DeviceAddress LoadDeviceAddress();
void SaveDeviceAddress(const DeviceAddress& address);

}  // namespace lyr
