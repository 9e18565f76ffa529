// "Start" against the simulated device: every kind of firmware end to end, the
// compatibility questions, the refusals before anything is sent, and how each
// fault of the device or the link ends the run.
#include "firmware/FirmwareUpdate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/FirmwareNames.h"
#include "link/Protocol.h"
#include "link/Timing.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/Finish.h"
#include "tests/support/SimFixture.h"
#include "tests/support/TimingScale.h"

namespace lyr {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = FirmwareKind;

// Installed version 9, LAN driver 3: a version 10 file raises no question.
const char* const kVersionText = "LAN V03; LYR0001 V009";

// Failing table rows are named by their label rather than dumped as bytes.
template <class Row>
    requires requires(const Row& row) { row.label; }
// GoogleTest finds PrintTo through the namespace of the row type, so it has to stay in the same
// namespace as the row structs. The constraint keeps it away from types without a label.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

// The length is passed explicitly because a string_view need not end in a null character.
QString Text(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}


using test::TimingScale;

// Puts a FirmwareUpdate on the fixture's session and records what it signals. A test sets up the
// device or the version text, calls choose() and start(), then compares the prompt's messages and
// questions with what the simulated device received.
class FirmwareUpdateTest : public test::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        // A failed assertion here skips the test body, but TearDown still runs; resetting an empty
        // update is harmless.
        ASSERT_TRUE(folder.isValid());
        // The whole configuration is read, changed and put back, so the other settings keep their
        // values.
        auto config = sim.config();
        config.clearingMs = 20;
        sim.setConfig(config);
        update = std::make_unique<FirmwareUpdate>(*session);
        // Only a changed label is recorded: "0", "0", "1" becomes "0", "1". A value that returns
        // later is recorded again. With update as the context object, the connection ends when
        // update is destroyed.
        QObject::connect(update.get(), &FirmwareUpdate::progressChanged, update.get(), [this] {
            const QString label = update->bytesLabel();
            if (bytesLabels.isEmpty() || bytesLabels.last() != label)
                bytesLabels.append(label);
        });
        // Only the change to running counts, so runs stays 0 when update() refuses before the
        // exchange.
        QObject::connect(update.get(), &FirmwareUpdate::runningChanged, update.get(), [this](bool running) {
            if (running)
                ++runs;
        });
        connectSession();
        // This is the starting value; tests about versions replace it before they call start().
        session->setVersionText(QString::fromLatin1(kVersionText));
    }
    void TearDown() override
    {
        // update was built on the session, so it goes before the base fixture takes down its own
        // objects.
        update.reset();
        SimFixture::TearDown();
    }

    // "Start" as the window runs it: its end text is shown.
    Outcome start()
    {
        const Outcome outcome = test::Finish(update->update(), 10000);
        // The end text is shown only after the run is over, so it follows any message that was
        // shown during the run.
        session->show(outcome);
        return outcome;
    }

    QString choose(Kind kind, const QString& name, const Bytes& content)
    {
        const QString path = test::WriteFirmwareFile(folder.path(), name, content);
        // EXPECT is needed here because ASSERT can only be used in functions that return void.
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
        // Kind::None means that no kind is selected at all, the situation the NoKind row needs.
        if (kind != Kind::None)
            update->selectKind(kind);
        update->setFirmwareFile(path);
        return path;
    }

    void expectNothingSent()
    {
        // Two separate checks: no exchange was begun, and no bytes were written outside one
        // either.
        EXPECT_EQ(runs, 0) << "the exchange was started";
        EXPECT_TRUE(writtenSoFar().empty());
    }

    // The directory and the files choose() wrote are removed when the fixture object is destroyed,
    // so they last for the whole run.
    QTemporaryDir folder;
    std::unique_ptr<FirmwareUpdate> update;
    QStringList bytesLabels;  // L_Bytes as it changed
    int runs = 0;              // exchanges begun
};

// --- every kind end to end ---------------------------------------------------

struct Transfer {
    // The label also becomes part of the test's name, so it must be unique in its table and use
    // only letters, digits and underscores.
    const char* label;
    Kind kind;
    const char* name;
    size_t size;
    // This counts padded payloads: a 100-byte application ends at "256", and a 3000-byte module
    // takes three packets of 1435 and ends at "4305".
    const char* finalBytes;  // L_Bytes at the end
    const char* finalCaption;  // L_Send at the end
};

class FirmwareTransferTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<Transfer> {};

TEST_P(FirmwareTransferTest, DeviceReceivesTheFileWhole)
{
    const Transfer& param = GetParam();
    const Bytes content = test::FirmwareBytes(param.size);
    choose(param.kind, QString::fromLatin1(param.name), content);

    start();

    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ(prompt.messages, QStringList{Text(text::TransferFinished)});
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_FALSE(update->running());
    EXPECT_FALSE(session->operationRunning());
    EXPECT_EQ(update->bytesLabel(), QString::fromLatin1(param.finalBytes));
    EXPECT_EQ(update->sendLabel(), QString::fromLatin1(param.finalCaption));
    // For an empty file the final percentage is left unchecked.
    if (param.size > 0) {
        EXPECT_EQ(update->progress(), 100);
    }

    const sim::FirmwareResult result = sim.firmwareResult();
    EXPECT_EQ(result.kind, param.kind);
    EXPECT_EQ(result.announcedSize, param.size);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.sequenceOk);
    EXPECT_TRUE(result.layoutOk);
    // The image must match without padding: for App100 the device gets 256 payload bytes but keeps
    // the announced 100.
    EXPECT_EQ(result.image, content);
    // An empty application file sends no name packets, so there is no header to compare. Otherwise
    // the two leading zero bytes are skipped and the ten name characters remain, such as
    // "LYR0001V10".
    if (param.kind == Kind::Application && param.size > 0) {
        const std::string sentName(result.nameHeader.begin() + 2, result.nameHeader.end());
        EXPECT_EQ(sentName, std::string(param.name).substr(0, 10));
    }
}

// The caption follows the packet count: App100 has a single data packet and keeps "Clearing
// memory:", while App2000 has eight and ends at 8 * 256 = 2048 with "Bytes sent:". Lan40KiB fills
// exactly 160 packets, so its count equals the file size.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FirmwareTransferTest,
    ::testing::Values(
        Transfer{"App100", Kind::Application, "LYR0001V10.QFW", 100, "256", "Clearing memory:"},
        Transfer{"App102", Kind::Application, "LYR0001V10.QFW", 102, "256", "Clearing memory:"},
        // Enough groups for the sequence bytes to pass 255 several times.
        Transfer{"App2000", Kind::Application, "LYR0001V10.qfw", 2000, "2048", "Bytes sent:"},
        Transfer{"App0", Kind::Application, "LYR0001V10.QFW", 0, "0", "Clearing memory:"},
        Transfer{"Lan300", Kind::LanDriver, "LAN00300.BIN", 300, "512", "Bytes sent:"},
        Transfer{"Lan40KiB", Kind::LanDriver, "LAN40KIB.bin", 40 * 1024, "40960", "Bytes sent:"},
        Transfer{"Lan0", Kind::LanDriver, "EMPTY.BIN", 0, "0", "Clearing memory:"},
        Transfer{"Module1435", Kind::Module, "VTX01435.BIN", 1435, "1435", "Bytes sent:"},
        Transfer{"Module3000", Kind::Module, "VTX03000.BIN", 3000, "4305", "Bytes sent:"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- compatibility questions --------------------------------------------------

const QString kOlder = Text(text::OlderFirmwareQuestion);
const QString kNeedsNewerFirmware = Text(text::NeedsNewerFirmwareQuestion);
const QString kNeedsNewerLan = Text(text::NeedsNewerLanDriverQuestion);

struct Compatibility {
    const char* label;
    const char* name;
    const char* versionText;
    // In the order they must be asked, since the lists are compared element by element.
    QStringList questions;
};

class CompatibilityTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<Compatibility> {};

TEST_P(CompatibilityTest, YesToEveryQuestionSendsTheFile)
{
    const Compatibility& param = GetParam();
    session->setVersionText(QString::fromLatin1(param.versionText));
    const Bytes content = test::FirmwareBytes(100);
    choose(Kind::Application, QString::fromLatin1(param.name), content);
    // Four answers are more than a row of this table needs, so an extra question shows up as a
    // difference in the list and not as a missing answer.
    prompt.answers.assign(4, true);

    start();

    EXPECT_EQ(prompt.questions, param.questions);
    EXPECT_EQ(prompt.messages, QStringList{Text(text::TransferFinished)});
    EXPECT_EQ(sim.firmwareResult().image, content);
}

// The file's version comes from characters 9 and 10 of its name, and the installed one from the
// end of the version text. In OlderFileNewLan, 8 is below 12 and also below the 9 that LAN driver
// 3 asks for, hence two questions.
INSTANTIATE_TEST_SUITE_P(
    Versions, CompatibilityTest,
    ::testing::Values(
        Compatibility{"V09OldLan", "LYR0001V09.QFW", "LAN V02; LYR0001 V009", {kNeedsNewerLan}},
        Compatibility{"V09LanA", "LYR0001V09.QFW", "LAN V0A; LYR0001 V009", {}},
        Compatibility{"SameVersion", "LYR0001V10.QFW", "LAN V03; LYR0001 V010", {}},
        Compatibility{"OlderFileNewLan", "LYR0001V08.QFW", "LAN V03; LYR0001 V012", {kOlder, kNeedsNewerFirmware}},
        Compatibility{"OlderFileOldLan", "LYR0001V10.QFW", "LAN V02; LYR0001 V012", {kOlder, kNeedsNewerLan}},
        // A letter in a tens place counts as 0: file 7, installed 5.
        Compatibility{"LetterTens", "LYR0001VA7.QFW", "LAN V03; LYR0001 V0B5", {kNeedsNewerFirmware}}),
    [](const auto& info) { return std::string(info.param.label); });

struct Refusal {
    const char* label;
    const char* versionText;
    // One answer for each expected question; the last one is the No that ends the run.
    std::deque<bool> answers;
    QStringList questions;
};

class CompatibilityRefusedTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CompatibilityRefusedTest, NoEndsSilentlyBeforeAnythingIsSent)
{
    const Refusal& param = GetParam();
    session->setVersionText(QString::fromLatin1(param.versionText));
    // With version 8 and LAN driver 3, the question about newer firmware is due in each row. An
    // installed version of 12 puts the question about the older file before it.
    choose(Kind::Application, QStringLiteral("LYR0001V08.QFW"), test::FirmwareBytes(100));
    prompt.answers = param.answers;

    start();

    EXPECT_EQ(prompt.questions, param.questions);
    // start() shows the outcome here too, so a refusal by the user must carry no text of its own.
    EXPECT_TRUE(prompt.messages.isEmpty());
    expectNothingSent();
}

// FirstOfTwo lists only kOlder: after a No, the second question must not be asked.
INSTANTIATE_TEST_SUITE_P(
    Answers, CompatibilityRefusedTest,
    ::testing::Values(Refusal{"OnlyQuestion", "LAN V03; LYR0001 V008", {false}, {kNeedsNewerFirmware}},
                      Refusal{"FirstOfTwo", "LAN V03; LYR0001 V012", {false}, {kOlder}},
                      Refusal{"SecondOfTwo", "LAN V03; LYR0001 V012", {true, false}, {kOlder, kNeedsNewerFirmware}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- refusals before anything is sent -------------------------------------------

struct Stop {
    const char* label;
    Kind kind;
    const char* name;
    const char* versionText;
    QString message;       // the exact text, or empty when only `mentions` is checked
    const char* mentions;  // what a free-worded message must name
};

class StopBeforeSendingTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StopBeforeSendingTest, ReportsOnceAndSendsNothing)
{
    const Stop& param = GetParam();
    session->setVersionText(QString::fromLatin1(param.versionText));
    // The content is ordinary in each row, so only the kind, the name or the version text can stop
    // the run.
    choose(param.kind, QString::fromLatin1(param.name), test::FirmwareBytes(300));

    start();

    // This has to be ASSERT, because first() may not be called on an empty list.
    ASSERT_EQ(prompt.messages.size(), 1) << prompt.messages.join('|').toStdString();
    if (!param.message.isEmpty()) {
        EXPECT_EQ(prompt.messages.first(), param.message);
    } else {
        EXPECT_TRUE(prompt.messages.first().contains(QString::fromLatin1(param.mentions)))
            << prompt.messages.first().toStdString();
    }
    // An unreadable version ends the run before the compatibility questions, which would need both
    // numbers.
    EXPECT_TRUE(prompt.questions.isEmpty());
    expectNothingSent();
}

// "V10.QFW" has only seven characters. In "LYR0001VXY.QFW" the X would pass as a tens place of 0,
// but the Y is not a digit. These rows check only that the message names the culprit.
INSTANTIATE_TEST_SUITE_P(
    Names, StopBeforeSendingTest,
    ::testing::Values(
        Stop{"AppMixedCase", Kind::Application, "LYR0001V10.Qfw", kVersionText, Text(text::NoQfw), ""},
        Stop{"AppGivenBin", Kind::Application, "LYR0001V10.BIN", kVersionText, Text(text::NoQfw), ""},
        Stop{"LanMixedCase", Kind::LanDriver, "LAN00300.Bin", kVersionText, Text(text::NoBin), ""},
        Stop{"ModuleGivenQfw", Kind::Module, "VTX01435.QFW", kVersionText, Text(text::NoBin), ""},
        Stop{"NoKind", Kind::None, "LAN00300.BIN", kVersionText, Text(text::NoTarget), ""},
        Stop{"ShortName", Kind::Application, "V10.QFW", kVersionText, {}, "V10.QFW"},
        Stop{"NameWithoutDigits", Kind::Application, "LYR0001VXY.QFW", kVersionText, {}, "LYR0001VXY.QFW"},
        // A negative installed version gives a text longer than the 21 characters read.
        Stop{"LongVersionText", Kind::Application, "LYR0001V10.QFW", "LAN V03; LYR0001 VFFFFFFFF", {},
             "LAN V03; LYR0001 VFFFFFFFF"},
        Stop{"NoVersionText", Kind::Application, "LYR0001V10.QFW", "", {}, "version"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FirmwareUpdateTest, WithoutFileOrLinkNothingStarts)
{
    const QString noConnectionOrFile = Text(text::NoConnectionOrFile);

    update->selectKind(Kind::LanDriver);
    start();  // no file chosen yet
    EXPECT_EQ(prompt.lastMessage(), noConnectionOrFile);

    const QString path = choose(Kind::LanDriver, QStringLiteral("LAN00300.BIN"), test::FirmwareBytes(300));
    // The path stays selected while the file is gone, so this differs from never having chosen
    // one.
    ASSERT_TRUE(QFile::remove(path));
    start();
    EXPECT_EQ(prompt.lastMessage(), noConnectionOrFile);

    // The file is written again so that the missing link is the only reason left for the third
    // refusal.
    choose(Kind::LanDriver, QStringLiteral("LAN00300.BIN"), test::FirmwareBytes(300));
    session->setWlanTicked(false);
    start();

    // One message from each of the three calls to start().
    EXPECT_EQ(prompt.messages, QStringList(3, noConnectionOrFile));
    expectNothingSent();
}

// --- how device faults end the run ---------------------------------------------------

struct Fault {
    const char* label;
    sim::FirmwareFaults faults;
    QString message;
    int packetsAccepted;  // by the device before the run ended
};

// A number is sent in place of the normal reply, and nullopt keeps the device silent at that
// point. The faults that are not set keep their defaults.
sim::FirmwareFaults StartReply(std::optional<int> reply)
{
    sim::FirmwareFaults faults;
    faults.startReply = reply;
    return faults;
}

sim::FirmwareFaults ReadyReply(std::optional<int> reply)
{
    sim::FirmwareFaults faults;
    faults.readyReply = reply;
    return faults;
}

sim::FirmwareFaults SecondPacketReply(std::optional<int> reply)
{
    sim::FirmwareFaults faults;
    // Packets are counted from 0 here, so 1 means the second one.
    faults.failPacket = 1;
    faults.failPacketReply = reply;
    return faults;
}

class DeviceFaultTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(DeviceFaultTest, EndsWithItsMessage)
{
    const Fault& param = GetParam();
    sim.setFirmwareFaults(param.faults);
    // 600 bytes make three packets. A fault at the second leaves one unsent, so the device's
    // result cannot be complete.
    choose(Kind::LanDriver, QStringLiteral("LAN00600.BIN"), test::FirmwareBytes(600));

    start();

    EXPECT_EQ(prompt.messages, QStringList{param.message});
    EXPECT_FALSE(update->running());
    EXPECT_FALSE(session->operationRunning());
    const sim::FirmwareResult result = sim.firmwareResult();
    EXPECT_EQ(result.kind, FirmwareKind::LanDriver);
    EXPECT_FALSE(result.complete);
    // The packet that gets the faulty reply is counted too, which is why the packet rows expect 2.
    EXPECT_EQ(result.packets, param.packetsAccepted);
}

// The same kind of reply can end differently by phase: a plain ACK to the start command is refused
// with the NACK_RX_Queue text, whereas an error code gives CannotLoad at each step. Silence gives
// Timeout after the start command or a packet; silence while clearing has a test of its own below.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceFaultTest,
    ::testing::Values(
        Fault{"StartErrorCode", StartReply(NACK_TX_Memory), Text(text::CannotLoad), 0},
        Fault{"StartAck", StartReply(ACK), Text(NackText(NACK_RX_Queue)), 0},
        Fault{"StartProgress", StartReply(ACK_APPLICATION), Text(NackText(NACK_RX_Queue)), 0},
        Fault{"StartSilent", StartReply(std::nullopt), Text(text::Timeout), 0},
        Fault{"ClearingEndsWithErrorCode", ReadyReply(NACK_RX_Data), Text(text::CannotLoad), 0},
        Fault{"ClearingEndsWithFurther90", ReadyReply(ACK_FACTORY_IMAGE), Text(text::DriverException), 0},
        Fault{"PacketErrorCode", SecondPacketReply(NACK_TX_Memory), Text(text::CannotLoad), 2},
        Fault{"PacketFurther90", SecondPacketReply(ACK_FACTORY_IMAGE), Text(text::DriverException), 2},
        Fault{"PacketSilent", SecondPacketReply(std::nullopt), Text(text::Timeout), 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FirmwareUpdateTest, SilentClearingGivesUpAfter120Ticks)
{
    // 120 ticks then take about 1.2 seconds instead of 6. The scale is set before start() so that
    // the run uses it.
    const TimingScale fast(0.02);  // ticks of 10 ms instead of the suite's 50 ms
    sim.setFirmwareFaults(ReadyReply(std::nullopt));
    choose(Kind::LanDriver, QStringLiteral("LAN00300.BIN"), test::FirmwareBytes(300));

    start();

    // Unlike silence after the start command, giving up here is reported as CannotLoad and not as
    // Timeout.
    EXPECT_EQ(prompt.messages, QStringList{Text(text::CannotLoad)});
    // During clearing the label counts ticks, not bytes, and the caption checked next still says
    // so.
    EXPECT_EQ(update->bytesLabel(), QStringLiteral("120"));
    EXPECT_EQ(update->sendLabel(), QStringLiteral("Clearing memory:"));
    EXPECT_EQ(sim.firmwareResult().packets, 0);
}

TEST_F(FirmwareUpdateTest, ProgressRepliesAreCountedAndTheTransferCompletes)
{
    // This adds progress replies to both phases: two while the device clears its memory and one
    // before it accepts each packet.
    auto config = sim.config();
    config.clearingMs = 30;
    config.progressRepliesDuringClearing = 2;
    config.progressRepliesPerPacket = 1;
    sim.setConfig(config);
    // Every reply frame comes in two pieces 10 ms apart, so replies written back to
    // back still reach the program one at a time.
    sim.setChunkSizes({4});
    sim.setChunkDelay(std::chrono::milliseconds(10));
    const Bytes content = test::FirmwareBytes(300);
    choose(Kind::LanDriver, QStringLiteral("LAN00300.BIN"), content);

    start();

    // A progress reply raises the displayed number by one, and an accepted packet sets it to the
    // bytes sent. The second packet therefore goes from "256" through "257" to "512".
    EXPECT_EQ(prompt.messages, QStringList{Text(text::TransferFinished)});
    EXPECT_EQ(sim.firmwareResult().image, content);
    // Two 85s while clearing, the ready 0, then one 85 before each packet's 0.
    EXPECT_EQ(bytesLabels, (QStringList{"0", "1", "2", "0", "1", "256", "257", "512"}));
}

// --- link faults ------------------------------------------------------------------------

class LinkFaultTest : public FirmwareUpdateTest {
protected:
    // Runs `fault` once, right after the device has accepted the first packet and
    // before the program sends the next one.
    Outcome runWithFaultAfterFirstPacket(std::function<void()> fault)
    {
        // Three packets are needed for 600 bytes, so two are still to come when the fault strikes.
        choose(Kind::LanDriver, QStringLiteral("LAN00600.BIN"), test::FirmwareBytes(600));
        bool done = false;
        const auto connection = QObject::connect(update.get(), &FirmwareUpdate::progressChanged, update.get(), [&] {
            // "256" can only be the byte count after the first packet, because the ticks shown
            // while clearing stop at 120. The flag keeps a repeated signal with the same label
            // from running the fault twice.
            if (!done && update->bytesLabel() == QLatin1String("256")) {
                done = true;
                fault();
            }
        });
        const Outcome outcome = start();
        // The lambda refers to local variables of this function, and update lives on, so the
        // connection must be cut before returning.
        QObject::disconnect(connection);
        // Without this check, a run that ended before the first packet could be mistaken for the
        // effect of the fault.
        EXPECT_TRUE(done);
        return outcome;
    }
};

// The program's own side of the connection can no longer write (as when the
// device stops taking data): the write fails, the user hears why at once, and the
// link goes off.
TEST_F(LinkFaultTest, FailedWriteReportsTheAccessPointAndEndsTheRun)
{
    // SHUT_WR closes only the sending half of the socket. The program can still receive, so it is
    // the next write that fails.
    runWithFaultAfterFirstPacket([this] {
        // The device does not see the end of the program's side, so it does not close.
        sim.setReading(false);
        ::shutdown(session->link().socket(), SHUT_WR);
    });

    // The failed write is reported first, while the run is still going; the second text is the
    // run's own end text from start().
    EXPECT_EQ(prompt.messages, (QStringList{Text(text::AccessPointNotFound), Text(text::CannotLoad)}));
    // The failed write also switches the link off, so both the tick and the link itself are
    // checked.
    EXPECT_FALSE(session->wlanTicked());
    EXPECT_FALSE(session->link().linkEnabled());
    EXPECT_FALSE(update->running());
}

TEST_F(LinkFaultTest, IndicatorDownEndsTheRunWithoutWriting)
{
    const Outcome outcome = runWithFaultAfterFirstPacket([this] {
        // The fault returns only after the tick has gone off. The run then goes on with a link
        // already known to be down and does not try to write the next packet.
        sim.stop();
        ASSERT_TRUE(test::waitUntil([&] { return !session->wlanTicked(); }, 2000));
    });

    // The update's connection ended: as after a time-out.
    EXPECT_EQ(prompt.messages, QStringList{Text(text::Timeout)});
    // The failed write above adds AccessPointNotFound; here nothing was written, so the time-out
    // is the only message and its code is the outcome.
    EXPECT_EQ(outcome.replyCode, NACK_RX_Time);
    EXPECT_FALSE(update->running());
}

}  // namespace
}  // namespace lyr
