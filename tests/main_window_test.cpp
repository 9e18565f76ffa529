// The window driven through its controls, offscreen, against the simulator.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "sim/DeviceSimulator.h"
#include "sim/Frame.h"
#include "tests/support/EventWait.h"
#include "tests/support/Finish.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/MainWindow.h"
#include "ui/UpdatePage.h"

namespace lyr::test {
namespace {

// Holds the simulator and the window under test. Members are destroyed in reverse order, so the
// window goes first and still has its simulator while it shuts down.
class MainWindowTest : public ::testing::Test {
protected:
    void openWindow(uint16_t port)
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        // The window takes over ownership of the prompt, so the plain pointer is fetched before
        // the move. It lets a test queue answers and read messages for as long as the window
        // exists.
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), port}, std::move(scripted));
        window->show();
    }
    template <class T>
    T* control(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    // The name must be that of an existing button, because findChild returns null for an unknown
    // one.
    void click(const char* button) { control<QAbstractButton>(button)->click(); }
    // A click starts its operation and returns; this waits until it has ended.
    void clickAndWait(const char* button)
    {
        click(button);
        // A fatal failure inside a helper leaves only the helper; the calling test goes on to its
        // next statement.
        ASSERT_TRUE(waitUntil([&] { return !window->session().operationRunning(); }));
    }
    // The version field is empty until an identification has filled it, so its text serves as the
    // sign that the device has answered.
    bool synchronized()
    {
        return waitUntil([&] { return !control<QLineEdit>("EWLANDevice")->text().isEmpty(); });
    }

    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
};

TEST_F(MainWindowTest, StartsWithoutDeviceAndFindsItLater)
{
    // Starting and stopping the simulator yields a port number on which nothing listens at first,
    // and which can be started again below.
    ASSERT_TRUE(sim.start(0));
    const uint16_t port = sim.port();
    sim.stop();
    openWindow(port);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(control<QCheckBox>("CB_WLAN")->isChecked());
    EXPECT_FALSE(window->session().link().linkEnabled());

    ASSERT_TRUE(sim.start(port));
    window->MI_WLANClick();
    EXPECT_TRUE(waitUntil([&] { return control<QCheckBox>("CB_WLAN")->isChecked(); }));
    // The automatic "Synchronize" follows a successful search.
    EXPECT_TRUE(synchronized());
    EXPECT_TRUE(control<QCheckBox>("CB_Konfiguration")->isChecked());
    // A second search while the link is up must keep using it: the count below stays at one
    // connection.
    window->MI_WLANClick();
    EXPECT_TRUE(synchronized());
    EXPECT_EQ(sim.connectionCount(), 1);
    EXPECT_TRUE(prompt->messages.isEmpty());
}

TEST_F(MainWindowTest, IdentifiesAtStartAndOnSynchronize)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    EXPECT_TRUE(control<QCheckBox>("CB_WLAN")->isChecked());
    ASSERT_TRUE(synchronized());
    EXPECT_EQ(control<QLineEdit>("EWLANDevice")->text(), QStringLiteral("LAN V03; LYR0001 V010"));
    EXPECT_TRUE(control<QGroupBox>("GB_Download")->isEnabled());

    // Reply 90 moves the check mark from CB_Konfiguration to CB_Boot.
    sim.setIdentifyOverride(std::optional<int>(90));
    clickAndWait("B_Sync");
    EXPECT_TRUE(control<QCheckBox>("CB_Boot")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("CB_Konfiguration")->isChecked());

    // Reply 4 stands for neither state, so updating is locked. B_Sync stays enabled, otherwise the
    // user could not try again.
    sim.setIdentifyOverride(std::optional<int>(4));
    clickAndWait("B_Sync");
    EXPECT_FALSE(control<QCheckBox>("CB_Boot")->isChecked());
    EXPECT_FALSE(control<QGroupBox>("GB_Download")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("B_Sync")->isEnabled());
}

TEST_F(MainWindowTest, FirmwareUpdateByHand)
{
    sim::SimConfig config;
    config.clearingMs = 20;
    sim.setConfig(config);
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    ASSERT_TRUE(synchronized());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LANDRV03.BIN"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(700, '\x5A'));
    // Closing writes out the buffered bytes before the window reads the file.
    file.close();

    // The kind is chosen before the file, because no kind is selected at the start and the filter
    // checked below is the one for LAN drivers.
    click("RB_LAN");
    // The path has to be queued before the menu item is triggered, since the prompt is asked for
    // it during that call.
    prompt->files.push_back(path);
    window->MI_OeffnenClick();
    ASSERT_EQ(prompt->openDialogs.size(), 1u);
    EXPECT_EQ(prompt->openDialogs[0].filter, QStringLiteral("LAN Driver *.Bin|*.Bin"));
    EXPECT_EQ(control<QListWidget>("LB_Applikation")->item(0)->text(), QStringLiteral("LANDRV03.BIN"));

    clickAndWait("B_Start");
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("File transfer finished successfully!"));
    // The count shown is 768 although the file has 700 bytes. The image compared at the end of the
    // test has the file's 700, without the surplus.
    EXPECT_EQ(control<QLabel>("L_Bytes")->text(), QStringLiteral("768"));
    EXPECT_EQ(control<QProgressBar>("PB_Sent")->value(), 100);
    // The tabs and the start button must be usable again once the transfer is over.
    EXPECT_TRUE(control<QTabWidget>("PC_main")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("B_Start")->isEnabled());
    EXPECT_EQ(sim.firmwareResult().image, std::vector<uint8_t>(700, 0x5A));
}

TEST_F(MainWindowTest, GripStaysOnItsPage)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    ASSERT_TRUE(synchronized());
    setVisibleTabIndex(control<QTabWidget>("PC_main"), 2);
    auto* grip = control<QWidget>("S_Grip");
    const int start = grip->x();
    // The upper half of the word is the step: 0x0005 moves the grip 5 pixels to the right, which
    // gives start + 5.
    ASSERT_TRUE(sim.sendFrame(sim::Word(0x00050002)));
    ASSERT_TRUE(waitUntil([&] { return grip->x() != start; }));
    EXPECT_EQ(grip->x(), start + 5);
    // With 0xFFFF in the upper half the grip has to move again, but only its right edge is
    // checked, which must not pass the width of its page.
    ASSERT_TRUE(sim.sendFrame(sim::Word(0xFFFF0002)));
    ASSERT_TRUE(waitUntil([&] { return grip->x() != start + 5; }));
    EXPECT_LE(grip->geometry().right(), grip->parentWidget()->width());
}

TEST_F(MainWindowTest, CloseAsksAndSwitchesAwayFromTheRecorder)
{
    // No simulator is started in this test; the window opens without a device, which closing does
    // not need.
    openWindow(1);
    prompt->answers = {false};
    window->MI_BeendenClick();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompt->questions, QStringList{QStringLiteral("Close application?")});

    // Visible tab 2 is the recorder. Closing from there must first return to tab 0, so that the
    // session's page changes to Update before the window is gone.
    setVisibleTabIndex(control<QTabWidget>("PC_main"), 2);
    EXPECT_EQ(window->session().page(), Page::Recorder);
    prompt->answers = {true};
    window->MI_BeendenClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->visibleTab(), 0);
    EXPECT_EQ(window->session().page(), Page::Update);
}

// Closing while an operation waits for a silent device: the operation ends first,
// then the window closes, without a message.
TEST_F(MainWindowTest, CloseDuringAnOperation)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    ASSERT_TRUE(synchronized());
    sim.setSilent(true);
    // The close is scheduled beforehand because Finish returns only after the operation has ended.
    // With the window as context, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(30, window.get(), [&] { window->close(); });
    // Started on the page directly rather than by a click, which gives the test the outcome to
    // examine.
    const Outcome outcome = Finish(window->page<UpdatePage>().identification().identify());
    EXPECT_FALSE(outcome.success());
    // The window may close a little after the operation has ended, so this waits instead of
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->session().operationRunning());
    EXPECT_TRUE(prompt->messages.isEmpty());
}

}  // namespace
}  // namespace lyr::test
