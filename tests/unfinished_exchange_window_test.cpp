// The window after an operation that left the device inside an exchange: "Upload File"
// or "Copy File" cancelled, an upload that timed out. The link is made afresh, and
// the next operation, clicked as soon as the last one has ended, finds the device
// ready. A cancel the protocol ends itself (the display scan's) and a "Synchronize"
// that timed out keep the connection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayScan.h"
#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/DisplayPage.h"
#include "ui/MainWindow.h"
#include "ui/RecorderPage.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

constexpr int kRows = 3;
constexpr int kLongRow = 1;  // long enough to be cancelled while it comes in

class UnfinishedExchangeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        sim.withModel([](sim::DeviceModel& model) {
            model.recorder().recordings() = {
                sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2),
                sim::SampleRecording(sim::ListEntryLine(2, "B3", "09:20", 7200000), sim::Signal::TwoTones, 0xC0, 4000),
                sim::SampleRecording(sim::ListEntryLine(3, "B3", "09:25", 7300000), sim::Signal::TwoTones, 0xC0, 2)};
        });
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()},
                                          std::make_unique<ScriptedPrompt>());
        window->show();
        QObject::connect(&session(), &Session::outcomeShown, window.get(),
                         [this](const Outcome& outcome) { outcomes.push_back(outcome); });
        // The automatic "Synchronize" after connecting holds the device for a moment.
        ASSERT_TRUE(waitUntil([&] { return !ui().EWLANDevice->text().isEmpty() && !session().deviceBusy(); }));
        setVisibleTabIndex(ui().PC_main, 2);
        showRecorderFolder(ui(), folder.path());
        ASSERT_TRUE(clickAndWait(ui().B_List, session()));
        ASSERT_EQ(ui().SG_Files->rowCount(), kRows);
    }

    Session& session() { return window->session(); }
    MainWindowUi& ui() { return window->controls(); }
    RecorderPage& recorderPage() { return window->page<RecorderPage>(); }

    // Chooses a .HEX file of `bytes` bytes in the folder's file list for "Upload File".
    void chooseUpload(int bytes)
    {
        const QString path = folder.filePath(QStringLiteral("UP.HEX"));
        ASSERT_TRUE(WriteAll(path, QByteArray(bytes, '\x3C')));
        QModelIndex listed;
        ASSERT_TRUE(waitUntil([&] {
            listed = recorderFileIndex(ui(), path);
            return listed.isValid();
        }));
        ui().FLB_Files->setCurrentIndex(listed);
    }
    // `start` runs as soon as the running operation has ended, queued to the event
    // loop: a link that is being made afresh is then usually not back yet, and the
    // next operation waits for it.
    void startWhenTheOperationEnds(std::function<void()> start)
    {
        QObject::connect(
            &session(), &Session::operationEnded, window.get(),
            [this, start] {
                nextFrom = outcomes.size();
                start();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    // The outcome of the operation started by startWhenTheOperationEnds().
    std::optional<Outcome> nextOutcome()
    {
        if (!waitUntil([&] { return nextFrom && outcomes.size() > *nextFrom; }, 10000))
            return std::nullopt;
        return outcomes.at(*nextFrom);
    }
    // The outcome the last operation before the next one ended with.
    Outcome endedWith() const { return nextFrom && *nextFrom > 0 ? outcomes.at(*nextFrom - 1) : Outcome{}; }

    // Clicks `button` (a "Cancel") the first time `signal` comes with `due()` true.
    template <class Sender, class Signal>
    void clickOnceWhen(Sender* sender, Signal signal, std::function<bool()> due, QAbstractButton* button)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(sender, signal, window.get(), [connection, due, button] {
            if (!due())
                return;
            QObject::disconnect(*connection);
            button->click();
        });
    }

    // --- operations that end early, as the user makes them end ---
    void cancelUpload()
    {
        chooseUpload(4 * 1024 * 1024);
        auto& upload = recorderPage().upload();
        clickOnceWhen(&upload, &recorder::FileUpload::progressChanged, [&upload] { return upload.progress() >= 2; },
                      ui().B_RecAbort);
        ui().B_Upload->click();
    }
    void cancelDownload()
    {
        ui().SG_Files->setCurrentCell(kLongRow, 0);
        auto& download = recorderPage().download();
        clickOnceWhen(&download, &recorder::RecordingDownload::progressChanged,
                      [&download] { return download.unitsReceived() > 0; }, ui().B_RecAbort);
        ui().B_Files->click();
    }
    // The device takes the announcement and then says nothing; it speaks again once
    // the upload has given up.
    void uploadUnanswered()
    {
        chooseUpload(64 * 1024);
        sim.setSilent(true);
        QObject::connect(&recorderPage().upload(), &recorder::FileUpload::runningChanged, window.get(),
                         [this](bool running) {
                             if (!running)
                                 sim.setSilent(false);
                         });
        ui().B_Upload->click();
    }
    void cancelScan()
    {
        setVisibleTabIndex(ui().PC_main, 1);
        DisplayScan& scan = window->page<DisplayPage>().scan();
        clickOnceWhen(
            &scan, &DisplayScan::progressChanged, [&scan] { return scan.columnText() == QStringLiteral("10"); },
            ui().B_Abort);
        ui().B_Dispcpy->click();
    }
    // The device takes "Synchronize" and answers nothing; it answers again afterwards.
    void synchronizeUnanswered()
    {
        sim.setIdentifyOverride(std::optional<std::optional<int>>(std::optional<int>()));
        QObject::connect(&session(), &Session::operationEnded, window.get(),
                         [this] { sim.setIdentifyOverride(std::nullopt); }, Qt::SingleShotConnection);
        ui().B_Sync->click();
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    std::unique_ptr<TFMain> window;
    std::vector<Outcome> outcomes;  // every outcome the session showed, in order
    std::optional<size_t> nextFrom;  // the next operation's place in `outcomes`
};

// --- the device is left inside an exchange: the link is made afresh ---------------------

struct Ending {
    const char* name;
    std::function<void(UnfinishedExchangeTest&)> start;  // starts an operation that will end unfinished
    Outcome::End end;
    QString text;
};

struct NextOperation {
    const char* name;
    std::function<void(UnfinishedExchangeTest&)> start;
    QString text;  // its end text when it succeeds
};

const std::vector<Ending> kEndings = {
    {"UploadCancelled", &UnfinishedExchangeTest::cancelUpload, Outcome::End::Cancelled,
     QStringLiteral("Upload cancelled.")},
    {"CopyFileCancelled", &UnfinishedExchangeTest::cancelDownload, Outcome::End::Cancelled,
     QStringLiteral("Download cancelled.")},
    {"UploadTimedOut", &UnfinishedExchangeTest::uploadUnanswered, Outcome::End::Failed,
     QString::fromLatin1(NackText(NACK_RX_Time))},
};

const std::vector<NextOperation> kNextOperations = {
    {"LoadList", [](UnfinishedExchangeTest& t) { t.ui().B_List->click(); }, Q(recorder::text::ListLoaded)},
    {"CopyFile",
     [](UnfinishedExchangeTest& t) {
         t.ui().SG_Files->setCurrentCell(0, 0);
         t.ui().B_Files->click();
     },
     Q(recorder::text::FileLoaded)},
    {"Synchronize", [](UnfinishedExchangeTest& t) { t.ui().B_Sync->click(); }, QStringLiteral("LYR Software active")},
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }
void PrintTo(const NextOperation& c, std::ostream* os) { *os << c.name; }

class UnfinishedThenNext : public UnfinishedExchangeTest,
                           public ::testing::WithParamInterface<std::tuple<Ending, NextOperation>> {};

TEST_P(UnfinishedThenNext, FindsTheDeviceReadyOnANewConnection)
{
    const auto& [ending, next] = GetParam();
    const int connections = sim.connectionCount();
    startWhenTheOperationEnds([this, start = next.start] { start(*this); });

    ending.start(*this);

    const std::optional<Outcome> outcome = nextOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(endedWith().end, ending.end);
    EXPECT_EQ(endedWith().text, ending.text);
    EXPECT_TRUE(outcome->success()) << outcome->text.toStdString();
    EXPECT_EQ(outcome->text, next.text);
    EXPECT_EQ(sim.connectionCount(), connections + 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEndAndNext, UnfinishedThenNext,
    ::testing::Combine(::testing::ValuesIn(kEndings), ::testing::ValuesIn(kNextOperations)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "Then" + std::get<1>(info.param).name;
    });

// --- the device is ready as the operation ends: the connection stays -------------------

struct ReadyEnding {
    const char* name;
    std::function<void(UnfinishedExchangeTest&)> start;
    QString text;
};

void PrintTo(const ReadyEnding& c, std::ostream* os) { *os << c.name; }

class ReadyThenNext : public UnfinishedExchangeTest, public ::testing::WithParamInterface<ReadyEnding> {};

TEST_P(ReadyThenNext, KeepsTheConnection)
{
    const int connections = sim.connectionCount();
    const uint64_t connection = session().link().connection();
    startWhenTheOperationEnds([this] { ui().B_List->click(); });

    GetParam().start(*this);

    const std::optional<Outcome> listed = nextOutcome();
    ASSERT_TRUE(listed);
    EXPECT_EQ(endedWith().text, GetParam().text);
    EXPECT_FALSE(endedWith().success());
    EXPECT_TRUE(listed->success()) << listed->text.toStdString();
    EXPECT_EQ(ui().SG_Files->rowCount(), kRows);
    EXPECT_EQ(session().link().connection(), connection);
    EXPECT_EQ(sim.connectionCount(), connections);
}

INSTANTIATE_TEST_SUITE_P(
    ProtocolEndsIt, ReadyThenNext,
    ::testing::Values(ReadyEnding{"ScanCancelled", &UnfinishedExchangeTest::cancelScan,
                                  QStringLiteral("Scan cancelled.")},
                      ReadyEnding{"SynchronizeTimedOut", &UnfinishedExchangeTest::synchronizeUnanswered,
                                  QString::fromLatin1(text::Timeout)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyr::test
