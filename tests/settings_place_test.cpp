// The one settings file: the names set at start place it where the window always kept
// it, so a user's saved device address and folder are still read after an update.
#include <QSettings>
#include <gtest/gtest.h>

#include "link/DeviceAddress.h"

namespace lyr {
namespace {

// The file the window wrote before the names were set once for all programs.
QSettings EarlierSettings()
{
    return QSettings(QStringLiteral("LYR"), QStringLiteral("lyr71"));
}

TEST(SettingsPlace, IsTheFileEarlierVersionsWrote)
{
    EXPECT_TRUE(QSettings().fileName().endsWith(QStringLiteral("/LYR/lyr71.conf"))) << QSettings().fileName().toStdString();
    EXPECT_EQ(QSettings().fileName(), EarlierSettings().fileName());
}

TEST(SettingsPlace, AnAddressSavedEarlierIsLoadedAndANewOneIsSavedThere)
{
    {
        auto earlier = EarlierSettings();
        earlier.setValue(QStringLiteral("device/address"), QStringLiteral("127.0.0.1:4000"));
    }
    const DeviceAddress loaded = LoadDeviceAddress();
    EXPECT_EQ(loaded.text(), QStringLiteral("127.0.0.1:4000"));

    SaveDeviceAddress({QStringLiteral("127.0.0.1"), 55555});
    EXPECT_EQ(EarlierSettings().value(QStringLiteral("device/address")).toString(), QStringLiteral("127.0.0.1:55555"));
    EarlierSettings().remove(QStringLiteral("device/address"));
}

}  // namespace
}  // namespace lyr
