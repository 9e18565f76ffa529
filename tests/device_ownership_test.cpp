// One program at a time has the device: the window lets lyrctl in between operations
// and takes the device back, never lets go in the middle of one, and a second window
// waits for the first instead of taking the device from it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <coroutine>
#include <utility>

#include "link/DeviceLock.h"
#include "link/DeviceOwnership.h"
#include "memory/MemoryTransfer.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/LyrctlRun.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SimMemory.h"
#include "ui/MainWindow.h"

namespace lyr::test {
namespace {

QString OurHolder(const char* program)
{
    return QStringLiteral("%1 (pid %2)").arg(QLatin1String(program)).arg(QCoreApplication::applicationPid());
}

class DeviceOwnershipTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start(0)); }

    std::unique_ptr<TFMain> openWindow(std::unique_ptr<ScriptedPrompt> prompt = std::make_unique<ScriptedPrompt>())
    {
        auto window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()}, std::move(prompt));
        window->show();
        return window;
    }
    static QString linkText(TFMain& window) { return window.controls().L_Link->text(); }
    // The automatic "Synchronize" has answered and ended.
    static bool identified(TFMain& window)
    {
        return waitUntil([&] {
            return !window.controls().EWLANDevice->text().isEmpty() && !window.session().operationRunning();
        });
    }
    CliRun lyrctl(const QStringList& command)
    {
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())}
                         + command);
    }

    sim::DeviceSimulator sim;
};

TEST_F(DeviceOwnershipTest, WindowLetsLyrctlInAndTakesTheDeviceBack)
{
    // Outlive the window, which tells of its end too.
    QStringList linkTexts;
    QStringList outcomes;
    auto window = openWindow();
    ASSERT_TRUE(identified(*window));
    QObject::connect(window->session().deviceOwnership(), &DeviceOwnership::changed,
                     [&] { linkTexts.append(linkText(*window)); });
    QObject::connect(&window->session(), &Session::outcomeShown,
                     [&](const Outcome& outcome) { outcomes.append(outcome.text); });

    const CliRun listed = lyrctl({QStringLiteral("list")});

    EXPECT_EQ(listed.exitCode, cli::Success) << listed.err;
    EXPECT_EQ(listed.lastLine(), std::string(recorder::text::ListLoaded));
    EXPECT_NE(listed.err.find("The device is in use by " + OurHolder("lyr71").toStdString()), std::string::npos)
        << listed.err;
    EXPECT_TRUE(std::any_of(linkTexts.begin(), linkTexts.end(),
                            [](const QString& text) { return text.startsWith(QStringLiteral("Device in use by ")); }))
        << linkTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(outcomes.isEmpty()) << "the window ran nothing while lyrctl had the device";

    // Back with the window, which identifies the device again as after any reconnect.
    ASSERT_TRUE(waitUntil([&] { return window->session().wlanTicked(); }));
    EXPECT_EQ(linkText(*window), QStringLiteral("Link up"));
    EXPECT_TRUE(waitUntil([&] { return outcomes.contains(QStringLiteral("LYR Software active")); }));
    EXPECT_EQ(sim.connectionCount(), 3);  // the window, lyrctl, the window again
}

TEST_F(DeviceOwnershipTest, WindowKeepsTheDeviceUntilItsOperationHasEnded)
{
    QStringList outcomes;  // outlives the window
    // The question waits until the test answers it: the operation holds the device
    // meanwhile, with no timer involved.
    auto scripted = std::make_unique<ScriptedPrompt>();
    scripted->suspendQuestions = true;
    ScriptedPrompt* prompt = scripted.get();
    auto window = openWindow(std::move(scripted));
    ASSERT_TRUE(identified(*window));
    QObject::connect(&window->session(), &Session::outcomeShown,
                     [&](const Outcome& outcome) { outcomes.append(outcome.text); });
    window->controls().B_Loeschen->click();
    ASSERT_TRUE(waitUntil([&] { return prompt->questionOpen(); }));
    ASSERT_TRUE(window->session().operationRunning());

    const CliRun refused = lyrctl({QStringLiteral("--wait"), QStringLiteral("0.3"), QStringLiteral("list")});

    EXPECT_EQ(refused.exitCode, cli::NoConnection);
    EXPECT_EQ(refused.lastLine(), "The device is in use by " + OurHolder("lyr71").toStdString() + ".");
    EXPECT_EQ(linkText(*window), QStringLiteral("Link up"));

    // The operation goes on undisturbed on the one connection.
    prompt->answerOpenQuestion(true);
    ASSERT_TRUE(waitUntil([&] { return !window->session().operationRunning(); }));
    EXPECT_EQ(outcomes, QStringList{QString::fromUtf16(memory::kAllSlotsDoneText)});
    EXPECT_EQ(DeviceImage(sim), std::vector<uint8_t>(DeviceImage(sim).size(), 0));
    EXPECT_TRUE(window->session().wlanTicked());
    EXPECT_EQ(sim.connectionCount(), 1);
}

TEST_F(DeviceOwnershipTest, SecondWindowWaitsForTheFirstWithoutTakingTheDevice)
{
    int firstLosses = 0;  // outlives the window
    auto first = openWindow();
    ASSERT_TRUE(identified(*first));
    QObject::connect(&first->session(), &Session::wlanChanged, [&](bool up) { firstLosses += up ? 0 : 1; });

    auto second = openWindow();

    EXPECT_EQ(linkText(*second), QStringLiteral("Device in use by ") + OurHolder("lyr71"));
    EXPECT_FALSE(second->session().link().linkEnabled());
    // "Find WLAN Connection" waits as well.
    second->MI_WLANClick();
    EXPECT_FALSE(second->session().link().linkEnabled());
    // The first one works on meanwhile.
    first->controls().B_Sync->click();
    ASSERT_TRUE(waitUntil([&] { return !first->session().operationRunning(); }));
    EXPECT_EQ(first->controls().L_Outcome->text(), QStringLiteral("LYR Software active"));
    EXPECT_EQ(firstLosses, 0);
    EXPECT_EQ(sim.connectionCount(), 1);

    first.reset();  // closed: the second one takes over
    ASSERT_TRUE(waitUntil([&] { return second->session().wlanTicked(); }));
    EXPECT_EQ(linkText(*second), QStringLiteral("Link up"));
    EXPECT_TRUE(identified(*second));
    EXPECT_EQ(sim.connectionCount(), 2);
}

// A new address is a new device: its lock is taken, the old one's left to others.
TEST_F(DeviceOwnershipTest, LockFollowsTheWindowsAddress)
{
    sim::DeviceSimulator other;
    ASSERT_TRUE(other.start(0));
    const QString otherAddress = QStringLiteral("127.0.0.1:%1").arg(other.port());
    auto first = openWindow();
    ASSERT_TRUE(identified(*first));
    auto scripted = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt* prompt = scripted.get();
    auto second = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), other.port()}, std::move(scripted));
    ASSERT_TRUE(identified(*second));

    prompt->texts = {QStringLiteral("127.0.0.1:%1").arg(sim.port())};
    second->MI_DeviceAddressClick();

    EXPECT_EQ(linkText(*second), QStringLiteral("Device in use by ") + OurHolder("lyr71"));
    EXPECT_FALSE(second->session().link().linkEnabled());
    // Its old device is free for others now.
    DeviceLock otherLock(QStringLiteral("127.0.0.1"), other.port(), QStringLiteral("lyrctl"));
    EXPECT_TRUE(otherLock.tryTake());
    otherLock.release();

    prompt->texts = {otherAddress};
    second->MI_DeviceAddressClick();
    EXPECT_TRUE(identified(*second));
    EXPECT_EQ(other.connectionCount(), 2);
    EXPECT_EQ(sim.connectionCount(), 1);
    EXPECT_TRUE(first->session().wlanTicked());
    second.reset();
    other.stop();
}

TEST_F(DeviceOwnershipTest, LyrctlGivesUpOnAHolderThatKeepsTheDevice)
{
    // Another lyrctl in the middle of its command: it is asked, and it never lets go.
    DeviceLock holder(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("lyrctl"));
    ASSERT_TRUE(holder.tryTake());
    for (const char* wait : {"0", "0.1"}) {
        const CliRun refused = lyrctl({QStringLiteral("--wait"), QLatin1String(wait), QStringLiteral("identify")});
        EXPECT_EQ(refused.exitCode, cli::NoConnection) << wait;
        EXPECT_EQ(refused.lastLine(), "The device is in use by " + OurHolder("lyrctl").toStdString() + ".") << wait;
    }
    EXPECT_EQ(sim.connectionCount(), 0);

    holder.release();
    const CliRun served = lyrctl({QStringLiteral("--wait"), QStringLiteral("0"), QStringLiteral("identify")});
    EXPECT_EQ(served.exitCode, cli::Success) << served.err;
    EXPECT_TRUE(holder.tryTake()) << "lyrctl lets go when it ends";
}

TEST_F(DeviceOwnershipTest, WindowShowsWhoHasTheDeviceAndTakesItOnceFree)
{
    DeviceLock holder(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("lyrctl"));
    ASSERT_TRUE(holder.tryTake());

    auto window = openWindow();

    EXPECT_EQ(linkText(*window), QStringLiteral("Device in use by ") + OurHolder("lyrctl"));
    EXPECT_FALSE(window->session().link().linkEnabled());
    EXPECT_EQ(sim.connectionCount(), 0);
    holder.release();
    ASSERT_TRUE(waitUntil([&] { return window->session().wlanTicked(); }));
    EXPECT_EQ(linkText(*window), QStringLiteral("Link up"));
    EXPECT_TRUE(identified(*window));
    EXPECT_EQ(sim.connectionCount(), 1);
}

}  // namespace
}  // namespace lyr::test
