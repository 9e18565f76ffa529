// "Upload File" against the simulated device: the packets and where the upload waits
// for the device, its answers and refusals, and the files it refuses to send.
#include "recorder/FileUpload.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Protocol.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

QByteArray Counting(int size)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

class UploadTest : public RecorderSimFixture {
protected:
    QString hexFile(int size, const QString& name = QStringLiteral("UP.HEX"))
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(WriteAll(path, Counting(size)));
        return path;
    }
    sim::UploadResult uploaded()
    {
        sim::UploadResult result;
        sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
        return result;
    }
    void refuseAt(int check, int code)
    {
        sim.withModel([=](sim::DeviceModel& model) { model.recorder().setUploadFaults({check, code}); });
    }

    void SetUp() override
    {
        RecorderSimFixture::SetUp();
        operation = std::make_unique<recorder::FileUpload>(*session);
    }
    recorder::FileUpload& upload() { return *operation; }

    std::unique_ptr<recorder::FileUpload> operation;
};

struct SizeCase {
    int size;
    std::vector<int> progress;
};

void PrintTo(const SizeCase& sizeCase, std::ostream* out)
{
    *out << sizeCase.size << " bytes";
}

class UploadSize : public UploadTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadSize, ArrivesWhole)
{
    connectSession();
    std::vector<int> progress;
    QObject::connect(operation.get(), &recorder::FileUpload::progressChanged, [&] { progress.push_back(upload().progress()); });

    const Outcome outcome = Finish(upload().upload(hexFile(GetParam().size)));

    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(text::TransferFinished));
    // The last packets need no answer, so the upload may end before the device has read them.
    const int packets = (GetParam().size + 255) / 256;
    ASSERT_TRUE(waitUntil([&] { return uploaded().packets == packets; }));
    const sim::UploadResult result = uploaded();
    EXPECT_EQ(result.announcedSize, static_cast<uint32_t>(GetParam().size));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(result.file.data()), static_cast<qsizetype>(result.file.size())),
              Counting(GetParam().size));
    EXPECT_TRUE(result.complete && result.offsetsOk && result.paddingOk);
    // One 0 for the start, then one per packet, ending at the share before the last.
    EXPECT_EQ(progress, GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadSize,
                         ::testing::Values(SizeCase{0, {0}}, SizeCase{258, {0, 0, 99}},
                                           SizeCase{1024, {0, 0, 25, 50, 75}},
                                           SizeCase{1280, {0, 0, 20, 40, 60, 80}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(UploadTest, WaitsBeforeEveryFourthPacketAndAtAWholeEnd)
{
    connectSession();
    // Refused after the first 1024 bytes: the fifth packet of 1280 is never sent...
    refuseAt(1, NACK_RX_Data);
    const Outcome cut = Finish(upload().upload(hexFile(1280)));
    EXPECT_EQ(cut.text, QString::fromLatin1(NackText(NACK_RX_Data)));
    EXPECT_EQ(uploaded().packets, 4);

    // ...and for 1024 bytes the answer after the last packet is awaited too.
    const Outcome whole = Finish(upload().upload(hexFile(1024)));
    EXPECT_FALSE(whole.success());
    EXPECT_EQ(whole.text, QString::fromLatin1(NackText(NACK_RX_Data)));
}

struct RefusalCase {
    int code;
    std::string_view text;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << "code " << refusal.code;
}

class UploadRefusal : public UploadTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UploadRefusal, ShowsItsText)
{
    connectSession();
    refuseAt(0, GetParam().code);

    const Outcome outcome = Finish(upload().upload(hexFile(300)));

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(uploaded().packets, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, UploadRefusal,
                         ::testing::Values(RefusalCase{1, NackText(1)}, RefusalCase{3, NackText(3)},
                                           RefusalCase{4, NackText(4)}, RefusalCase{5, NackText(5)},
                                           RefusalCase{6, NackText(6)},
                                           // No text of its own: the default end text stays.
                                           RefusalCase{7, text::CannotLoad},
                                           // Read as a grip move on this page: the upload times out.
                                           RefusalCase{2, NackText(5)}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(UploadTest, RefusesBeforeSending)
{
    const QString upper = hexFile(10);
    EXPECT_EQ(Finish(upload().upload(upper)).text, QString::fromLatin1(text::NoConnectionOrFile)) << "not connected";
    connectSession();
    sim.clearReceived();
    for (const QString& path : {hexFile(10, QStringLiteral("low.hex")), hexFile(10, QStringLiteral("HEX")), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Finish(upload().upload(path)).text, QString::fromLatin1(text::NoConnectionOrFile));
    }
    const QString huge = folder.filePath(QStringLiteral("HUGE.HEX"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{1} << 31));  // sparse: no disk space needed
    }
    EXPECT_EQ(Finish(upload().upload(huge)).text, QStringLiteral("The file is too large for an upload (2 GiB or more)!"));
    EXPECT_TRUE(writtenSoFar().empty());
}

}  // namespace
}  // namespace lyr::test
