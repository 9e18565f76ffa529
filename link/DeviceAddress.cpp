/*
 * Turns address text into host and port and keeps it in QSettings; loading uses the same parser,
 * so a missing or malformed setting gives the default address.
 */
#include "link/DeviceAddress.h"

#include <QSettings>

namespace lyr {

namespace {
const char* const kSettingsKey = "device/address";
}  // namespace

std::optional<DeviceAddress> ParseDeviceAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    DeviceAddress address;
    // The last colon splits the text: "box:8080" gives host "box" and port 8080, while "box" alone
    // keeps port 55555.
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    address.host = colon < 0 ? trimmed : trimmed.left(colon);
    if (address.host.isEmpty() || address.host.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (colon >= 0) {
        bool ok = false;
        // "box:" is refused too, since an empty string does not convert to a number.
        const uint port = trimmed.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        address.port = static_cast<uint16_t>(port);
    }
    return address;
}

DeviceAddress LoadDeviceAddress()
{
    const QString stored = QSettings().value(QLatin1String(kSettingsKey)).toString();
    return ParseDeviceAddress(stored).value_or(DeviceAddress{});
}

void SaveDeviceAddress(const DeviceAddress& address)
{
    QSettings store;
    store.setValue(QLatin1String(kSettingsKey), address.text());
}

}  // namespace lyr
