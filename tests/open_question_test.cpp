// A question asked in the middle of an operation really waits, as a dialog does,
// while the rest of the program goes on: the user's Cancel, a tab change, closing the
// window, "Find WLAN Connection", the end of the link and the automatic "Synchronize"
// each happen while "Copy File" waits for its overwrite question. Nothing runs in a
// nested event loop, so each one is handled in order, the operation ends as its
// answer and the event say, and the window goes on working afterwards.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "recorder/RecorderTexts.h"
#include "recorder/TargetName.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/MainWindow.h"
#include "ui/UpdatePage.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

const QByteArray kOldFile("the file that was there before");

enum class Meanwhile { Cancel, TabChange, CloseWindow, FindConnection, LinkEnds, AutomaticSync };

struct Case {
    const char* name;
    Meanwhile event;
    bool answer;          // given once the event has been handled (closing answers by itself)
    Outcome::End end;     // how "Copy File" ends
    const char* endText;  // with this text, where it has one of its own
    bool fileReplaced;
    int identifies;       // automatic runs of "Synchronize" that follow it
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class OpenQuestionTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // An "S " entry whose header turns out to be samples': its file is prepared,
        // and the overwrite question asked, in the middle of the exchange, with the
        // download running and its "Cancel" shown.
        sim.withModel([](sim::DeviceModel& model) {
            model.recorder().recordings() = {sim::SampleRecording(sim::ListEntryLine(1, "S ", "13:10", 7100000),
                                                                  sim::Signal::TwoTones, 0xC0, 64)};
        });
        ASSERT_TRUE(sim.start(0));
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()}, std::move(scripted));
        window->show();
        ASSERT_TRUE(identified());
        ui().PC_main->setCurrentWidget(ui().TS_Recorder);
        showRecorderFolder(ui(), folder.path());
        ASSERT_TRUE(clickAndWait(ui().B_List, session()));
        ASSERT_EQ(prompt->lastMessage(), Q(recorder::text::ListLoaded));
        ui().SG_Files->setCurrentCell(0, 0);
        target = recorder::FullTargetName(folder.path(), 0, ui().SG_Files->item(0, 0)->text(), true, false);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write(kOldFile) == kOldFile.size());
    }

    MainWindowUi& ui() { return window->controls(); }
    Session& session() { return window->session(); }
    bool identified()
    {
        return waitUntil([&] { return !ui().EWLANDevice->text().isEmpty() && !session().deviceBusy(); });
    }
    QByteArray targetBytes() const
    {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Starts "Copy File" and waits until it asks.
    void copyUntilAsked()
    {
        prompt->suspendQuestions = true;
        ui().B_Files->click();
        ASSERT_TRUE(waitUntil([&] { return prompt->questionOpen(); }));
        ASSERT_TRUE(session().operationRunning());
        ASSERT_TRUE(ui().B_RecAbort->isVisible());
    }
    void happen(Meanwhile event)
    {
        switch (event) {
        case Meanwhile::Cancel: ui().B_RecAbort->click(); break;
        case Meanwhile::TabChange: ui().PC_main->setCurrentWidget(ui().TS_Dispcpy); break;
        case Meanwhile::CloseWindow: window->close(); break;
        case Meanwhile::FindConnection: window->MI_WLANClick(); break;
        case Meanwhile::LinkEnds: {
            const int before = sim.connectionCount();
            sim.closeConnection();
            // The link is made again while the question is still open.
            ASSERT_TRUE(waitUntil([&] { return sim.connectionCount() > before && session().wlanTicked(); }));
            break;
        }
        case Meanwhile::AutomaticSync: window->page<UpdatePage>().Timer3.start(0); break;
        }
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
    QString target;
};

TEST_P(OpenQuestionTest, EventsWhileAQuestionWaitsAreHandledInOrder)
{
    const Case& c = GetParam();
    copyUntilAsked();
    std::vector<Outcome> ends;
    QObject::connect(&session(), &Session::outcomeShown, &session(),
                     [&](const Outcome& outcome) { ends.push_back(outcome); });

    happen(c.event);
    // Whatever happened, the operation is still where it was: waiting for the answer.
    EXPECT_TRUE(c.event == Meanwhile::CloseWindow || prompt->questionOpen());
    EXPECT_EQ(targetBytes(), kOldFile);
    if (c.event != Meanwhile::CloseWindow)
        prompt->answerOpenQuestion(c.answer);

    ASSERT_TRUE(waitUntil([&] { return !session().deviceBusy(); }));
    if (c.event == Meanwhile::CloseWindow) {
        // Closing answers No at once; the window closes once the operation has ended.
        EXPECT_GE(prompt->closedAll, 1);
        EXPECT_FALSE(prompt->questionOpen());
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
        EXPECT_EQ(targetBytes(), kOldFile);
        return;
    }
    // The device is identified again after any reconnect, after "Find WLAN Connection"
    // and when its timer fires, but only once "Copy File" has let go of it.
    const size_t expectedEnds = 1 + static_cast<size_t>(c.identifies);
    ASSERT_TRUE(waitUntil([&] { return ends.size() >= expectedEnds && !session().deviceBusy(); }));
    EXPECT_EQ(ends.size(), expectedEnds);
    EXPECT_EQ(ends.front().end, c.end) << ends.front().text.toStdString();
    if (c.endText) {
        EXPECT_EQ(ends.front().text, QString::fromLatin1(c.endText));
    }
    EXPECT_EQ(targetBytes() != kOldFile, c.fileReplaced);
    for (size_t i = 1; i < ends.size(); ++i)
        EXPECT_EQ(ends[i].text, QStringLiteral("LYR Software active"));
    EXPECT_FALSE(ui().EWLANDevice->text().isEmpty());

    // The window goes on working.
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    ASSERT_TRUE(clickAndWait(ui().B_List, session()));
    EXPECT_EQ(prompt->lastMessage(), Q(recorder::text::ListLoaded));
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, OpenQuestionTest,
    // A cancel, a No and the end of the link leave the device inside the recording's
    // exchange: the link is made afresh, and the device identified again.
    ::testing::Values(
        Case{"Cancel", Meanwhile::Cancel, true, Outcome::End::Cancelled, "Download cancelled.", false, 1},
        Case{"TabChange", Meanwhile::TabChange, true, Outcome::End::Succeeded, "File loaded successfully!", true, 0},
        Case{"AnsweredNo", Meanwhile::TabChange, false, Outcome::End::Declined, nullptr, false, 1},
        Case{"CloseWindow", Meanwhile::CloseWindow, true, Outcome::End::Declined, nullptr, false, 0},
        Case{"FindConnection", Meanwhile::FindConnection, true, Outcome::End::Succeeded, "File loaded successfully!",
             true, 1},
        Case{"LinkEnds", Meanwhile::LinkEnds, true, Outcome::End::Failed, nullptr, false, 1},
        Case{"AutomaticSync", Meanwhile::AutomaticSync, true, Outcome::End::Succeeded, "File loaded successfully!",
             true, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyr::test
