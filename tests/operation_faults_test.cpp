// Every operation against a device that misbehaves at the end of an exchange or
// between its replies: one that closes the connection right after its last reply
// (success earned is success), one that acknowledges twice and then refuses, one that
// sends acknowledgements before it was asked anything, and a user who cancels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "firmware/FirmwareUpdate.h"
#include "link/Identification.h"
#include "link/Protocol.h"
#include "memory/MemoryImage.h"
#include "memory/MemoryTransfer.h"
#include "recorder/FileUpload.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

class OperationFaultsTest : public RecorderSimFixture {
public:
    void closeAfterLastReply()
    {
        auto config = sim.config();
        config.closeAfterLastReply = true;
        config.clearingMs = 10;
        sim.setConfig(config);
    }
    QString fileOf(const QString& name, size_t size, char fill)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(WriteAll(path, QByteArray(static_cast<qsizetype>(size), fill)));
        return path;
    }
    recorder::DownloadChoice listedChoice(int row)
    {
        recorder::RecordingList list(*session);
        EXPECT_TRUE(Finish(list.load()).success());
        return {row, list.entry(row), folder.path(), true, false};
    }
    sim::UploadResult uploadResult()
    {
        sim::UploadResult result;
        sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
        return result;
    }
};

// --- the device closes right after its last reply -----------------------------------

class ClosedAfterLastReply;

struct LastReplyCase {
    const char* name;
    Outcome (ClosedAfterLastReply::*run)();
};

void PrintTo(const LastReplyCase& c, std::ostream* os) { *os << c.name; }

class ClosedAfterLastReply : public OperationFaultsTest, public ::testing::WithParamInterface<LastReplyCase> {
public:
    Outcome identify()
    {
        Identification identification(*session);
        const Outcome outcome = Finish(identification.identify());
        EXPECT_TRUE(waitUntil([&] { return !session->versionText().isEmpty(); })) << "the version reply came last";
        return outcome;
    }
    Outcome updateFirmware()
    {
        FirmwareUpdate update(*session);
        update.selectKind(FirmwareKind::LanDriver);
        update.setFirmwareFile(WriteFirmwareFile(folder.path(), QStringLiteral("LAN00900.BIN"), FirmwareBytes(900)));
        return Finish(update.update());
    }
    Outcome scan()
    {
        ScanArea area;
        area.applyArea(ScanArea::Preset::FullWvga, {0, 0, 40, 480});
        ScanPicture picture;
        DisplayScan scan(*session, area, picture);
        return Finish(scan.scan());
    }
    Outcome readMemory()
    {
        memory::MemoryImage image;
        memory::MemoryTransfer transfer(*session, image);
        return Finish(transfer.read());
    }
    Outcome writeMemory()
    {
        memory::MemoryImage image;
        image.assign(std::vector<uint8_t>(memory::kImageBytes, 0x20));
        memory::MemoryTransfer transfer(*session, image);
        return Finish(transfer.write());
    }
    Outcome loadList()
    {
        recorder::RecordingList list(*session);
        return Finish(list.load());
    }
    Outcome download()
    {
        // The list first, on a connection of its own: the device closes after its end.
        const uint64_t listedOn = session->link().connection();
        const recorder::DownloadChoice choice = listedChoice(0);
        EXPECT_TRUE(waitUntil([&] { return session->link().connection() > listedOn; }));
        recorder::RecordingDownload download(*session, picture);
        const Outcome outcome = Finish(download.download(choice));
        EXPECT_TRUE(QFile::remove(download.savedFile()));
        return outcome;
    }
    Outcome upload()
    {
        recorder::FileUpload upload(*session);
        const Outcome outcome = Finish(upload.upload(fileOf(QStringLiteral("UP.HEX"), 2048, 'u')));
        EXPECT_TRUE(uploadResult().complete);
        return outcome;
    }
};

// Each run is made a few times: whether the close arrives in the same read as the
// last reply or after it must not matter.
TEST_P(ClosedAfterLastReply, TheOperationSucceeds)
{
    closeAfterLastReply();
    useRecordings({sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 40)});
    for (int round = 0; round < 3; ++round) {
        connectSession();
        const Outcome outcome = (this->*GetParam().run)();
        EXPECT_TRUE(outcome.success()) << "round " << round << ": " << outcome.text.toStdString();
        // The device closed, and the link connected again on its own.
        const uint64_t endedOn = session->link().connection();
        ASSERT_TRUE(waitUntil([&] { return session->link().connection() > endedOn; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ClosedAfterLastReply,
    ::testing::Values(LastReplyCase{"Identify", &ClosedAfterLastReply::identify},
                      LastReplyCase{"FirmwareUpdate", &ClosedAfterLastReply::updateFirmware},
                      LastReplyCase{"Scan", &ClosedAfterLastReply::scan},
                      LastReplyCase{"MemoryRead", &ClosedAfterLastReply::readMemory},
                      LastReplyCase{"MemoryWrite", &ClosedAfterLastReply::writeMemory},
                      LastReplyCase{"List", &ClosedAfterLastReply::loadList},
                      LastReplyCase{"Download", &ClosedAfterLastReply::download},
                      LastReplyCase{"Upload", &ClosedAfterLastReply::upload}),
    [](const auto& info) { return std::string(info.param.name); });

// "Synchronize" followed at once by another operation, with a device slow to send its
// version reply: the reply fills the version text and answers nothing else.
TEST_F(OperationFaultsTest, AVersionReplyAnswersOnlySynchronize)
{
    sim.setChunkSizes({3});
    sim.setChunkDelay(std::chrono::milliseconds(5));
    connectSession();
    Identification identification(*session);
    EXPECT_TRUE(Finish(identification.identify()).success());
    EXPECT_FALSE(session->versionText().isEmpty()) << "held until the versions came";
    sim.setChunkSizes({});
    ScanArea area;
    area.applyArea(ScanArea::Preset::FullWvga, {0, 0, 4, 480});
    ScanPicture picture;
    DisplayScan scan(*session, area, picture);
    const Outcome scanned = Finish(scan.scan());
    EXPECT_TRUE(scanned.success()) << scanned.text.toStdString();
}

// A connection that ends with the reply still missing is no success.
TEST_F(OperationFaultsTest, AConnectionThatEndsBeforeTheReplyEndsTheOperationAtOnce)
{
    sim::DownloadFaults faults;
    faults.closeAtBlock = 20;
    sim.withModel([&faults](sim::DeviceModel& model) { model.recorder().setDownloadFaults(faults); });
    useRecordings({sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 40)});
    connectSession();
    const recorder::DownloadChoice choice = listedChoice(0);
    recorder::RecordingDownload download(*session, picture);

    const Outcome outcome = Finish(download.download(choice), 3000);

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Q(recorder::text::NoAnswer));
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
}

// Every request for the list is answered with a bare 0: no entry and no end.
TEST_F(OperationFaultsTest, AListThatBringsNoEntriesEnds)
{
    sim.withModel([](sim::DeviceModel& model) { model.recorder().setListWithoutEntries(true); });
    connectSession();
    recorder::RecordingList list(*session);

    const Outcome outcome = Finish(list.load());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Q(recorder::text::ListError));
    EXPECT_TRUE(list.entries().isEmpty());
    sim.withModel([](sim::DeviceModel& model) { model.recorder().setListWithoutEntries(false); });
    EXPECT_TRUE(Finish(list.load()).success()) << "the link was made again for the next operation";
}

// --- acknowledgements that answer nothing ---------------------------------------------

// The announcement is acknowledged twice, back to back, and the first group of
// packets refused: the second acknowledgement arrived before that group went out, so
// it cannot be that group's answer. Both come in one segment, so that they are here
// before the group is written however the machine schedules the two sides.
TEST_F(OperationFaultsTest, ADuplicatedAcknowledgementDoesNotHideARefusal)
{
    sim::UploadFaults faults;
    faults.duplicateAt = 0;
    faults.refuseAtCheck = 1;
    faults.refusalCode = NACK_RX_Queue;
    sim.withModel([&faults](sim::DeviceModel& model) { model.recorder().setUploadFaults(faults); });
    sim.setCoalesceWrites(true);
    connectSession();
    recorder::FileUpload upload(*session);

    const Outcome outcome = Finish(upload.upload(fileOf(QStringLiteral("UP.HEX"), 1024, 'd')));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(NackText(NACK_RX_Queue)));
}

// The announcement's acknowledgement is sent again once the device has received a
// later group, just before that group's own answer: the copy looks like the group's
// acknowledgement, and the real answer comes behind it. Both come in one segment,
// so the test does not depend on how the two sides are scheduled.
struct LateDuplicateCase {
    const char* name;
    size_t fileBytes;
    int refuseAtCheck;
    const char* text;
};

void PrintTo(const LateDuplicateCase& c, std::ostream* os) { *os << c.name; }

class LateDuplicate : public OperationFaultsTest, public ::testing::WithParamInterface<LateDuplicateCase> {};

TEST_P(LateDuplicate, FailsTheUpload)
{
    sim::UploadFaults faults;
    faults.duplicateAt = 0;
    faults.duplicateLateAtCheck = 1;
    faults.refuseAtCheck = GetParam().refuseAtCheck;
    faults.refusalCode = NACK_RX_Queue;
    sim.withModel([&faults](sim::DeviceModel& model) { model.recorder().setUploadFaults(faults); });
    sim.setCoalesceWrites(true);
    connectSession();
    recorder::FileUpload upload(*session);

    const Outcome outcome = Finish(upload.upload(fileOf(QStringLiteral("UP.HEX"), GetParam().fileBytes, 'd')));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheLastGroup, LateDuplicate,
    ::testing::Values(
        LateDuplicateCase{"LastGroupRefused", 1024, 1,
                          "Upload failed: the device refused it after its last acknowledgement: "
                          "NACK_RX_Queue: Configuration can not be saved!"},
        LateDuplicateCase{"OneAnswerTooMany", 1024, -1,
                          "Upload failed: the device sent 3 answers to 2 packet groups, so they cannot be matched!"},
        LateDuplicateCase{"TooManyBeforeTheEnd", 2048, -1,
                          "Upload failed: the device sent 4 answers to 3 packet groups, so they cannot be matched!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device answers the last write but one twice, both copies in one segment, and
// refuses the last write: the copy arrived before the last write went out, so it
// answers nothing, and the refusal is what the operation ends with. Where every write
// is answered once, a copy taken as the last write's answer would hide the refusal.
class AcknowledgedTwice;

struct AcknowledgedTwiceCase {
    const char* name;
    Outcome (AcknowledgedTwice::*run)();
    QString text;
};

void PrintTo(const AcknowledgedTwiceCase& c, std::ostream* os) { *os << c.name; }

class AcknowledgedTwice : public OperationFaultsTest, public ::testing::WithParamInterface<AcknowledgedTwiceCase> {
public:
    Outcome writeMemory()
    {
        sim::MemoryFaults faults;
        faults.duplicateAckSlot = sim::kMemorySlots - 1;
        faults.writeErrorSlot = sim::kMemorySlots;
        faults.errorCode = NACK_RX_Data;
        sim.withModel([&faults](sim::DeviceModel& model) { model.setMemoryFaults(faults); });
        memory::MemoryImage image;
        image.assign(std::vector<uint8_t>(memory::kImageBytes, 0x20));
        memory::MemoryTransfer transfer(*session, image);
        return Finish(transfer.write());
    }
    Outcome updateFirmware()
    {
        sim::FirmwareFaults faults;
        faults.duplicateAckPacket = 1;
        faults.failPacket = 2;  // the last of three
        faults.failPacketReply = NACK_TX_Memory;
        sim.setFirmwareFaults(faults);
        auto config = sim.config();
        config.clearingMs = 10;
        sim.setConfig(config);
        FirmwareUpdate update(*session);
        update.selectKind(FirmwareKind::LanDriver);
        update.setFirmwareFile(WriteFirmwareFile(folder.path(), QStringLiteral("LAN00700.BIN"), FirmwareBytes(700)));
        return Finish(update.update());
    }
};

TEST_P(AcknowledgedTwice, TheLastWritesRefusalCounts)
{
    connectSession();

    const Outcome outcome = (this->*GetParam().run)();

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    OneAnswerPerWrite, AcknowledgedTwice,
    ::testing::Values(AcknowledgedTwiceCase{"MemoryWrite", &AcknowledgedTwice::writeMemory,
                                            QString::fromUtf16(memory::kWriteErrorText)},
                      AcknowledgedTwiceCase{"FirmwarePacket", &AcknowledgedTwice::updateFirmware,
                                            QString::fromLatin1(lyr::text::CannotLoad)}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that says 0 a few times as soon as it is connected and then reads
// nothing: those zeros came before any command, so they acknowledge nothing.
class EarlyAcknowledgements;

struct EarlyAcknowledgementCase {
    const char* name;
    Outcome (EarlyAcknowledgements::*run)();
    QString text;
};

void PrintTo(const EarlyAcknowledgementCase& c, std::ostream* os) { *os << c.name; }

class EarlyAcknowledgements : public OperationFaultsTest,
                              public ::testing::WithParamInterface<EarlyAcknowledgementCase> {
public:
    Outcome upload()
    {
        recorder::FileUpload upload(*session);
        return Finish(upload.upload(fileOf(QStringLiteral("UP.HEX"), 20 * 1024, 'z')));
    }
    Outcome writeMemory()
    {
        memory::MemoryImage image;
        image.assign(std::vector<uint8_t>(memory::kImageBytes, 0x20));
        memory::MemoryTransfer transfer(*session, image);
        return Finish(transfer.write());
    }
};

TEST_P(EarlyAcknowledgements, AnswerNothing)
{
    auto config = sim.config();
    config.zerosAtConnect = 8;
    sim.setConfig(config);
    sim.setReading(false);
    connectSession();

    const Outcome outcome = (this->*GetParam().run)();

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    AcknowledgedOperations, EarlyAcknowledgements,
    ::testing::Values(EarlyAcknowledgementCase{"Upload", &EarlyAcknowledgements::upload,
                                               QString::fromLatin1(NackText(NACK_RX_Time))},
                      EarlyAcknowledgementCase{"MemoryWrite", &EarlyAcknowledgements::writeMemory,
                                               QString::fromUtf16(memory::kWriteErrorText)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the user cancels -------------------------------------------------------------------

// A cancelled download keeps no file and leaves an existing target as it was; what
// the device still sends of it is dropped, and the next operation is not disturbed.
TEST_F(OperationFaultsTest, CancelledDownloadKeepsNoFile)
{
    useRecordings({sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2000)});
    connectSession();
    const recorder::DownloadChoice choice = listedChoice(0);
    const QString target = fileInFolder(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    ASSERT_TRUE(WriteAll(target, "old"));
    prompt.answers = {true};
    recorder::RecordingDownload download(*session, picture);
    QObject::connect(&download, &recorder::RecordingDownload::progressChanged, &download, [&] {
        if (download.unitsReceived() >= 160)
            download.cancel();
    });

    const Outcome outcome = Finish(download.download(choice));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("Download cancelled."));
    EXPECT_LT(download.unitsReceived(), download.unitsTotal());
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QFileInfo(target).fileName()});
    EXPECT_EQ(ReadAll(target), Bytes({'o', 'l', 'd'}));
    recorder::RecordingList list(*session);
    EXPECT_TRUE(Finish(list.load()).success());
}

TEST_F(OperationFaultsTest, CancelledUploadStopsSending)
{
    connectSession();
    recorder::FileUpload upload(*session);
    QObject::connect(&upload, &recorder::FileUpload::progressChanged, &upload, [&] {
        if (upload.progress() >= 10)
            upload.cancel();
    });

    const Outcome outcome = Finish(upload.upload(fileOf(QStringLiteral("BIG.HEX"), 256 * 1024, 'c')));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("Upload cancelled."));
    EXPECT_LT(upload.progress(), 50);
    EXPECT_FALSE(uploadResult().complete);
}

TEST_F(OperationFaultsTest, CancelledScanSaysSo)
{
    connectSession();
    ScanArea area;
    ScanPicture scanPicture;
    DisplayScan scan(*session, area, scanPicture);
    QObject::connect(&scan, &DisplayScan::progressChanged, &scan, [&] {
        if (scan.columnText() == QStringLiteral("10"))
            scan.cancel();
    });

    const Outcome outcome = Finish(scan.scan());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("Scan cancelled."));
    EXPECT_TRUE(waitUntil([&] { return !sim.received().empty() && sim.received().back() == CMD_SCAN_CANCEL; }));
}

}  // namespace
}  // namespace lyr::test
