// Test entry point: every test runs with a QApplication on the offscreen platform and
// with all device time-outs shortened, so a time-out test takes a fraction of a second.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "link/ProgramIdentity.h"
#include "link/Timing.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lyr::SetProgramIdentity();
    // Settings the window remembers go to a test location, not the user's, and one of
    // this process's own: suites run side by side and must not see each other's ticks.
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // Device locks too: suites on one simulator port number must not wait for each
    // other, nor for a window the user has open. Programs the suites start inherit it.
    const QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    lyr::timing::setTimingScale(0.1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
