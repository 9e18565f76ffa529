// The display scan operation on a Session against the simulator: how a scan ends,
// what is drawn, and how columns are acknowledged.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "link/LinkLog.h"
#include "link/Protocol.h"
#include "tests/support/SavedPicture.h"
#include "tests/support/SimFixture.h"

namespace lyr::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kFrameColor = 0x123456;

class DisplayScanTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        scan = std::make_unique<DisplayScan>(*session, area, picture);
        session->setPage(Page::Display);
        picture.setFrameColor(QColor::fromRgb(kFrameColor));
    }
    void TearDown() override
    {
        scan.reset();
        SimFixture::TearDown();
    }
    Rgb pictureAt(int x, int y) const { return RgbOf(picture.image(), x, y); }

    ScanArea area;
    ScanPicture picture;
    std::unique_ptr<DisplayScan> scan;
};

// --- early ends ---------------------------------------------------------------

struct EarlyEnd {
    const char* name;
    sim::ScanFaults faults;
    const char* text;
    int32_t replyCode;
    int columnsDrawn;
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.name; }

class ScanEndsEarly : public DisplayScanTest, public ::testing::WithParamInterface<EarlyEnd> {};

// Columns before the fault stay drawn; the faulty one and those after it are not.
TEST_P(ScanEndsEarly, WithItsMessageAndTheColumnsSoFar)
{
    const EarlyEnd& c = GetParam();
    const ScanRect rect{10, 20, 8, 387};
    area.applyArea(ScanArea::Preset::FullWvga, rect);
    sim.withModel([&](sim::DeviceModel& model) { model.setScanFaults(c.faults); });
    connectSession();

    const Outcome outcome = Finish(scan->scan());
    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(c.text));
    EXPECT_EQ(outcome.replyCode, c.replyCode);
    EXPECT_EQ(scan->columnText(), QString::number(c.columnsDrawn));
    EXPECT_FALSE(scan->running());
    EXPECT_FALSE(session->operationRunning());

    const sim::DeviceScreen screen;
    for (int column = 0; column < rect.w; ++column) {
        const Rgb expected = column < c.columnsDrawn ? ExpandPixel(screen.pixel(rect.x + column, rect.y + 1))
                                                     : RgbOf(kFrameColor);
        EXPECT_EQ(pictureAt(column + 5, 6), expected) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DisplayScan, ScanEndsEarly,
    ::testing::Values(EarlyEnd{"StatusFive", {5, -1, -1, -1}, "Device doesn't respond!", 5, 0},
                      EarlyEnd{"ColumnNumberIsW", {std::nullopt, -1, 3, -1}, "Device doesn't respond!", 6, 3},
                      EarlyEnd{"ColumnOfTheWrongSize", {std::nullopt, 3, -1, -1}, "Device doesn't respond!", 6, 3},
                      EarlyEnd{"SilenceAfterAColumn", {std::nullopt, -1, -1, 3}, "Timeout: Device doesn't respond!", 5,
                               3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayScanTest, SingleColumnEndsNormallyWithAFullBar)
{
    area.applyArea(ScanArea::Preset::FullWvga, {799, 0, 1, 480});
    connectSession();
    const Outcome outcome = Finish(scan->scan());
    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("All data received!"));
    EXPECT_EQ(outcome.replyCode, ACK);
    EXPECT_EQ(scan->columnText(), QStringLiteral("1"));
    EXPECT_EQ(scan->progress(), 100);
}

TEST_F(DisplayScanTest, WithoutLinkOnlyTheFrameIsPainted)
{
    const uint8_t green[] = {0x1C};
    picture.drawColumn(20, 20, green);
    const Outcome outcome = Finish(scan->scan());
    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("No connection available!"));
    EXPECT_EQ(pictureAt(20, 20), RgbOf(kFrameColor));
    EXPECT_TRUE(sim.received().empty());
}

// --- acknowledgements ---------------------------------------------------------

// The link's log of every write, kept while it lives.
class SentLog {
public:
    SentLog()
    {
        Current() = this;
        previous_ = qInstallMessageHandler(&SentLog::take);
        SetLinkLogLevel(LinkLogLevel::Dumps);
    }
    ~SentLog()
    {
        SetLinkLogLevel(LinkLogLevel::Events);
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    SentLog(const SentLog&) = delete;
    SentLog& operator=(const SentLog&) = delete;

    QStringList writes;  // hex dumps, one per write

private:
    static SentLog*& Current()
    {
        static SentLog* current = nullptr;
        return current;
    }
    static void take(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        const QString prefix = QStringLiteral("sent ");
        if (Current() && QLatin1String(context.category) == QLatin1String("lyr.link") && message.startsWith(prefix))
            Current()->writes.append(message.mid(prefix.size()));
    }
    QtMessageHandler previous_ = nullptr;
};

Bytes Column(int number, int frameSize)
{
    Bytes frame(static_cast<size_t>(frameSize), 0x1C);
    frame[0] = static_cast<uint8_t>(number);
    frame[1] = static_cast<uint8_t>(number >> 8);
    return frame;
}

// The device sends each group of frames in one write, as if they had all arrived
// before the scan's loop looked, then the next group a little later.
void DeliverInTurns(sim::DeviceSimulator& sim, QObject* context, std::vector<std::vector<Bytes>> turns)
{
    if (turns.empty())
        return;
    QTimer::singleShot(10, context, [&sim, context, turns]() mutable {
        sim.sendFrames(turns.front());
        turns.erase(turns.begin());
        DeliverInTurns(sim, context, std::move(turns));
    });
}

// Two columns before the loop looks: one write of two zero bytes. A status word 0
// after them starts the count again without a write, and the count from there is
// what the next write covers.
TEST_F(DisplayScanTest, AcknowledgementsCoverTheColumnsSinceTheLastOne)
{
    area.applyArea(ScanArea::Preset::FullWvga, {0, 0, 3, 387});
    sim.setSilent(true);
    connectSession();
    const Bytes status0{0, 0, 0, 0};
    DeliverInTurns(sim, session.get(), {{status0, Column(0, 392), Column(1, 392)}, {status0}, {Column(2, 392)}});

    SentLog log;
    const Outcome outcome = Finish(scan->scan());
    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(log.writes, (QStringList{QStringLiteral("08 00 00 00 00 03 00 83 01 00"), QStringLiteral("00 00"),
                                       QStringLiteral("00 00 00")}));
}

}  // namespace
}  // namespace lyr::test
