// The window's views beyond the design, offscreen, against the simulator: the memory
// page's tab (View > Memory Slots, remembered), File > Open and File > Save on the
// page in front, the status bar, and the identification after every connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SimMemory.h"
#include "ui/DisplayPage.h"
#include "ui/MainWindow.h"
#include "ui/RecorderPage.h"

namespace lyr::test {
namespace {

const QString kMemoryTabKey = QStringLiteral("view/memorySlots");
const QString kAddressKey = QStringLiteral("device/address");
constexpr uint16_t kNoDevicePort = 1;  // nothing listens there

// Whether any of the label's text is drawn in red: what the user sees, whichever way
// the colour was set.
bool ShownInRed(QLabel* label)
{
    const QImage shown = label->grab().toImage();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.red() - std::max(pixel.green(), pixel.blue()) > 60)
                return true;
        }
    }
    return false;
}

// A loopback address that takes no connection and refuses none: a listener that
// never accepts, its queue filled by one connection of its own, so that the kernel
// drops every later connection's first packet and the caller hears nothing.
class FullListener {
public:
    FullListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener_, 0) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0)
            port_ = 0;
    }
    ~FullListener()
    {
        for (const int fd : {filler_, listener_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    uint16_t port() const { return port_; }
    // The filler's connection waits in the accept queue, which is full with it.
    bool full() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        return port_ != 0 && ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
               && info.tcpi_unacked > info.tcpi_sacked;
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};

class WindowViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        forgetViews();
        ASSERT_TRUE(sim.start(0));
    }
    // The other suites expect the designed window: the memory page without a tab.
    void TearDown() override
    {
        window.reset();
        forgetViews();
    }
    static void forgetViews()
    {
        QSettings settings;
        settings.remove(kMemoryTabKey);
        settings.remove(kAddressKey);
    }
    void openWindow()
    {
        openWindowAt(sim.port());
        ASSERT_TRUE(waitUntil([&] { return !ui().EWLANDevice->text().isEmpty() && !session().operationRunning(); }));
    }
    void openWindowAt(uint16_t port)
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), port}, std::move(scripted));
        window->show();
    }
    MainWindowUi& ui() { return window->controls(); }
    Session& session() { return window->session(); }
    bool memoryTabShown() { return ui().PC_main->isTabVisible(ui().PC_main->indexOf(ui().TS_Speicher)); }
    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }
    QString versionText(uint8_t lanVersion) const
    {
        return QStringLiteral("LAN V%1; LYR0001 V010").arg(lanVersion, 2, 10, QLatin1Char('0'));
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
};

TEST_F(WindowViewsTest, MemoryTabIsHiddenByDefaultShownOnRequestAndRemembered)
{
    openWindow();
    EXPECT_FALSE(ui().MI_MemorySlots->isChecked());
    EXPECT_FALSE(memoryTabShown());

    ui().MI_MemorySlots->trigger();

    ASSERT_TRUE(memoryTabShown());
    EXPECT_EQ(ui().PC_main->currentWidget(), ui().TS_Speicher);
    EXPECT_EQ(ui().PC_main->tabText(ui().PC_main->currentIndex()), QStringLiteral("Speicherplätze"));
    EXPECT_EQ(session().page(), Page::Memory);
    // Its controls work from the tab: the slots come in.
    ASSERT_TRUE(clickAndWait(ui().B_Laden, session()));
    EXPECT_EQ(ui().L_SBytes->text(), QStringLiteral("16128  OK!"));
    // The "Recorder" tab moved one place to the right; frames still go by the page.
    setVisibleTabIndex(ui().PC_main, 3);
    EXPECT_EQ(ui().PC_main->currentWidget(), ui().TS_Recorder);
    EXPECT_EQ(session().page(), Page::Recorder);
    setVisibleTabIndex(ui().PC_main, 2);
    EXPECT_EQ(session().page(), Page::Memory);

    window.reset();
    openWindow();
    EXPECT_TRUE(ui().MI_MemorySlots->isChecked());
    EXPECT_TRUE(memoryTabShown());

    ui().PC_main->setCurrentWidget(ui().TS_Speicher);
    ui().MI_MemorySlots->trigger();
    EXPECT_FALSE(memoryTabShown());
    EXPECT_NE(ui().PC_main->currentWidget(), ui().TS_Speicher);
    EXPECT_NE(session().page(), Page::Memory);
    window.reset();
    openWindow();
    EXPECT_FALSE(ui().MI_MemorySlots->isChecked());
    EXPECT_FALSE(memoryTabShown());
}

// What File > Open and File > Save act on, page by page, with the memory page's tab
// hidden (as designed: memory-slot files on the "Recorder" tab) and shown (only on
// its own tab).
TEST_F(WindowViewsTest, FileMenuActsOnThePageInFront)
{
    openWindow();
    struct Case {
        bool memoryTab;
        QWidget* page;
        bool opens;
        bool saves;
    };
    const Case cases[] = {
        {false, ui().TS_Download, true, false}, {false, ui().TS_Dispcpy, false, true},
        {false, ui().TS_Recorder, true, true},  {true, ui().TS_Download, true, false},
        {true, ui().TS_Dispcpy, false, true},   {true, ui().TS_Speicher, true, true},
        {true, ui().TS_Recorder, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page->objectName().toStdString() + (c.memoryTab ? " with" : " without") + " the memory tab");
        ui().MI_MemorySlots->setChecked(c.memoryTab);
        ui().PC_main->setCurrentWidget(c.page);
        EXPECT_EQ(ui().MI_Oeffnen->isEnabled(), c.opens);
        EXPECT_EQ(ui().MI_Speichern->isEnabled(), c.saves);
        EXPECT_EQ(ui().MI_DecodeRaw->isEnabled(), c.page == ui().TS_Recorder);
    }

    // Called anyway on the "Recorder" tab while the memory page has a tab: no memory dialog.
    window->MI_OeffnenClick();
    window->MI_SpeichernClick();
    EXPECT_TRUE(prompt->openDialogs.empty());
    EXPECT_TRUE(prompt->saveDialogs.empty());

    // On the memory page's own tab the files go to and from its grid.
    ASSERT_TRUE(WriteBytes(path("device.Mem"), DeviceImage(sim)));
    ui().PC_main->setCurrentWidget(ui().TS_Speicher);
    prompt->files = {path("device.Mem"), path("copy.Mem")};
    window->MI_OeffnenClick();
    EXPECT_EQ(ui().SG_Speicher->item(1, 1)->text(), QStringLiteral("DCF77"));
    EXPECT_EQ(ui().LB_Speicher->item(0)->text(), QStringLiteral("device.Mem"));
    window->MI_SpeichernClick();
    EXPECT_EQ(ReadBytes(path("copy.Mem")), DeviceImage(sim));
    EXPECT_TRUE(prompt->messages.isEmpty());
}

// With the page hidden, nobody sees its slots: before any were read or opened, File >
// Save says so instead of writing 16128 zero bytes.
TEST_F(WindowViewsTest, HiddenMemoryPageSavesNothingBeforeSlotsWereRead)
{
    openWindow();
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    prompt->files = {path("zeros.Mem")};

    window->MI_SpeichernClick();

    EXPECT_TRUE(prompt->saveDialogs.empty());
    EXPECT_FALSE(QFile::exists(path("zeros.Mem")));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_TRUE(prompt->messages[0].startsWith(QStringLiteral("No memory slots to save yet"))) << prompt->messages[0].toStdString();
    EXPECT_TRUE(prompt->messages[0].contains(QStringLiteral("View > Memory Slots")));

    // Once read, they are saved as designed.
    ASSERT_TRUE(clickAndWait(ui().B_Laden, session()));
    window->MI_SpeichernClick();
    EXPECT_EQ(prompt->saveDialogs.size(), 1u);
    const std::vector<uint8_t> saved = ReadBytes(path("zeros.Mem"));
    ASSERT_EQ(saved.size(), 16128u);
    const std::vector<uint8_t> device = DeviceImage(sim);
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 248, device.begin())) << "slot 1 as read";
}

TEST_F(WindowViewsTest, StatusBarShowsAddressLinkAndTheLastEnd)
{
    openWindow();
    EXPECT_EQ(ui().L_DeviceAddress->text(), QStringLiteral("Device 127.0.0.1:%1").arg(sim.port()));
    EXPECT_EQ(ui().L_Link->text(), QStringLiteral("Link up"));
    // The automatic "Synchronize" shows no box; its end is in the status bar all the same.
    EXPECT_EQ(ui().L_Outcome->text(), QStringLiteral("LYR Software active"));
    EXPECT_TRUE(prompt->messages.isEmpty());

    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    ASSERT_TRUE(clickAndWait(ui().B_List, session()));
    EXPECT_EQ(ui().L_Outcome->text(), recorder::text::Q(recorder::text::ListLoaded));

    // Texts from the device or the user are never read as markup.
    for (QLabel* label : {ui().L_DeviceAddress, ui().L_Link, ui().L_Outcome})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    // "Link down" says why: the device went, and then nothing answers at its address.
    sim.stop();
    EXPECT_TRUE(waitUntil([&] { return ui().L_Link->text() == QStringLiteral("Link down: connection refused"); }))
        << ui().L_Link->text().toStdString();
}

// L_Outcome: a failure shows in red until the next operation starts; a cancel the
// user asked for, and the summary of "Download All New", in the normal colour. Each
// step starts an operation; one that stalls on the way is seen there and cancelled.
TEST_F(WindowViewsTest, StatusBarShowsEachEndInItsColourUntilTheNextStarts)
{
    const auto recording = [](int number, uint32_t blocks) {
        return sim::SampleRecording(sim::ListEntryLine(number, "B3", "09:15", 7100000 + number), sim::Signal::TwoTones,
                                    0xC0, blocks);
    };
    sim::ScanFaults stall;
    stall.silentFrom = 20;  // the device sends twenty columns, then waits
    sim.withModel([&](sim::DeviceModel& model) {
        model.setScanFaults(stall);
        model.recorder().recordings() = {recording(1, 2), recording(3, 2)};
    });
    openWindow();
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    showRecorderFolder(ui(), folder.path());
    ASSERT_TRUE(waitUntil([&] { return recorderFolder(ui()) == folder.path(); }));
    const auto copyRow = [&](int row) {
        ui().SG_Files->setCurrentCell(row, 0);
        ui().B_Files->click();
    };

    struct Step {
        const char* name;
        std::function<void()> start;
        std::function<bool()> stalled;  // where it is cancelled; null: it runs to its end
        QAbstractButton* cancel;
        QString text;
        bool red;
    };
    const auto storeRecordings = [&](std::vector<sim::Recording> recordings) {
        sim.withModel([&](sim::DeviceModel& model) { model.recorder().recordings() = std::move(recordings); });
    };
    // The cancelled copy comes last: the link starts afresh after it.
    const Step steps[] = {
        {"Copy File before the list", [&] { copyRow(0); }, nullptr, nullptr, recorder::text::Q(recorder::text::FileEmpty),
         true},
        {"Scan, cancelled", [&] { ui().B_Dispcpy->click(); },
         [&] { return window->page<DisplayPage>().scan().columnText().toInt() >= 10; }, ui().B_Abort,
         QStringLiteral("Scan cancelled."), false},
        {"Download All New", [&] { window->findChild<QAction*>(QStringLiteral("MI_DownloadAllNew"))->trigger(); },
         nullptr, nullptr, QStringLiteral("2 recordings: 2 done, 0 skipped, 0 failed."), false},
        {"Load List",
         [&] {
             storeRecordings({recording(1, 2), recording(2, 4000)});
             ui().B_List->click();
         },
         nullptr, nullptr, recorder::text::Q(recorder::text::ListLoaded), false},
        {"Copy File, cancelled", [&] { copyRow(1); },
         [&] { return window->page<RecorderPage>().download().unitsReceived() > 0; }, ui().B_RecAbort,
         QStringLiteral("Download cancelled."), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.start();
        if (step.stalled) {
            ASSERT_TRUE(waitUntil(step.stalled));
            EXPECT_EQ(ui().L_Outcome->text(), QString()) << "the last end goes when the next operation starts";
            EXPECT_FALSE(ShownInRed(ui().L_Outcome));
            step.cancel->click();
        }
        ASSERT_TRUE(waitUntil([&] { return !session().deviceBusy() && !ui().L_Outcome->text().isEmpty(); }));
        EXPECT_EQ(ui().L_Outcome->text(), step.text);
        EXPECT_EQ(ShownInRed(ui().L_Outcome), step.red);
    }
}

// "Link down" says why nothing answers at the device's address: nothing listens
// there, or the connection's first packet goes unanswered.
TEST_F(WindowViewsTest, LinkDownSaysWhyTheDeviceIsNotReached)
{
    const FullListener unanswering;
    ASSERT_NE(unanswering.port(), 0);
    ASSERT_TRUE(waitUntil([&] { return unanswering.full(); }));
    const struct {
        uint16_t port;
        QString link;
    } cases[] = {
        {kNoDevicePort, QStringLiteral("Link down: connection refused")},
        {unanswering.port(), QStringLiteral("Link down: no answer within 1.5 s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        openWindowAt(c.port);
        EXPECT_TRUE(waitUntil([&] { return ui().L_Link->text() == c.link; })) << ui().L_Link->text().toStdString();
        EXPECT_FALSE(ui().CB_WLAN->isChecked());
        window.reset();
    }
}

// The link reconnects on its own after the device dropped it: the device is asked
// again, so the version text and the update group follow what answers now.
TEST_F(WindowViewsTest, IdentifiesAgainWhenTheLinkReconnectsOnItsOwn)
{
    openWindow();
    ASSERT_EQ(ui().EWLANDevice->text(), versionText(3));
    sim::SimConfig config = sim.config();
    config.lanVersion = 7;
    sim.setConfig(config);
    sim.setIdentifyOverride(std::optional<int>(90));

    sim.closeConnection();

    ASSERT_TRUE(waitUntil([&] { return ui().EWLANDevice->text() == versionText(7); }));
    EXPECT_TRUE(ui().CB_Boot->isChecked());
    EXPECT_FALSE(ui().CB_Konfiguration->isChecked());
    EXPECT_TRUE(ui().GB_Download->isEnabled());
    EXPECT_EQ(sim.connectionCount(), 2);
    EXPECT_TRUE(prompt->messages.isEmpty());
}

// A new address: the old device's version text goes at once, and the device at the
// new address is identified as soon as the link reaches it.
TEST_F(WindowViewsTest, IdentifiesTheDeviceAtANewAddress)
{
    openWindow();
    sim::DeviceSimulator other;
    sim::SimConfig config;
    config.lanVersion = 9;
    other.setConfig(config);
    ASSERT_TRUE(other.start(0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(other.port());
    prompt->texts = {address};

    window->MI_DeviceAddressClick();

    EXPECT_EQ(prompt->textInitials, QStringList{QStringLiteral("127.0.0.1:%1").arg(sim.port())});
    EXPECT_NE(ui().EWLANDevice->text(), versionText(3));
    EXPECT_EQ(ui().L_DeviceAddress->text(), QStringLiteral("Device ") + address);
    EXPECT_TRUE(waitUntil([&] { return ui().EWLANDevice->text() == versionText(9); }));
    EXPECT_EQ(other.connectionCount(), 1);
    window.reset();
    other.stop();
}

}  // namespace
}  // namespace lyr::test
