// "Load List" against the simulated device: rows in arrival order, one row per
// entry number, the end of the list, and what ends it early.
#include "recorder/RecordingList.h"

#include <gtest/gtest.h>

#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "sim/Frame.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

using recorder::text::Q;
using sim::ListEntryLine;

// The contents "x" play no part here, since these tests load the list and copy no recording.
sim::Recording Entry(std::string text)
{
    return sim::TextRecording(std::move(text), "x");
}

class ListTest : public RecorderSimFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the operation is built on the fixture's session, which the
        // next line dereferences.
        RecorderSimFixture::SetUp();
        operation = std::make_unique<recorder::RecordingList>(*session);
    }
    std::unique_ptr<recorder::RecordingList> operation;
    recorder::RecordingList& list() { return *operation; }
};

TEST_F(ListTest, EmptyStoreEndsTheListAtOnce)
{
    useRecordings({});
    connectSession();
    // Drops what connecting has sent, so the exact comparison at the end sees only the bytes of
    // the list.
    sim.clearReceived();

    const Outcome outcome = Finish(list().load());

    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, Q(recorder::text::ListLoaded));
    EXPECT_TRUE(list().entries().isEmpty());
    // The row count stays at one although there are no entries, so a row number is not always a
    // valid index into entries().
    EXPECT_EQ(list().rowCount(), 1);
    EXPECT_EQ(writtenSoFar(), (Bytes{CMD_RECORDER, 0x01}));
}

TEST_F(ListTest, EntriesFillRowsInArrivalOrder)
{
    useRecordings({Entry(ListEntryLine(1, "B3", "09:15", 7100000)), Entry(""), Entry(ListEntryLine(3, "T ", "13:00", 0))});
    connectSession();
    sim.clearReceived();

    const Outcome outcome = Finish(list().load());

    EXPECT_TRUE(outcome.success());
    // An empty entry keeps its row: row k is always recording k.
    EXPECT_EQ(list().entries(), (QStringList{QStringLiteral("0001 B3 09:15     7,100,000"), QString(),
                                           QStringLiteral("0003 T  13:00             0")}));
    EXPECT_EQ(list().rowCount(), 3);
    // One NextRequest follows each entry, the empty one included, and the third is answered by the
    // end of the list. An empty store ends the list before the first NextRequest.
    EXPECT_EQ(writtenSoFar(), (Bytes{CMD_RECORDER, 0x01, NextRequest, NextRequest, NextRequest}));
}

TEST_F(ListTest, ANewListReplacesTheOldOne)
{
    useRecordings({Entry("one"), Entry("two")});
    connectSession();
    ASSERT_TRUE(Finish(list().load()).success());
    // The second list is shorter than the first, so a row left over from the old one would show in
    // the comparison.
    useRecordings({Entry("three")});

    ASSERT_TRUE(Finish(list().load()).success());

    EXPECT_EQ(list().entries(), QStringList{QStringLiteral("three")});
}

TEST_F(ListTest, SilentDeviceIsAnError)
{
    connectSession();
    // Silenced only after connecting, so the connection stands and the missing answer is what
    // fails the load.
    sim.setSilent(true);

    const Outcome outcome = Finish(list().load());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Q(recorder::text::ListError));
}

TEST_F(ListTest, WithoutConnectionNothingIsSent)
{
    const Outcome outcome = Finish(list().load());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Q(text::NoConnection));
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(ListTest, EntriesWithNoListRunningAreDropped)
{
    connectSession();
    bool gripMoved = false;
    QObject::connect(session.get(), &Session::gripMoved, [&gripMoved] { gripMoved = true; });
    Bytes entry(32, 0);
    entry[0] = 0x0D;
    entry[1] = 0x01;
    entry[4] = 'x';
    ASSERT_TRUE(sim.sendFrame(entry));
    // This frame serves as a marker: it is sent after the entry, so once its signal arrives the
    // entry has been handled too. Without it the check for an empty list could pass simply because
    // nothing had arrived yet.
    ASSERT_TRUE(sim.sendFrame(sim::Word(GRIP_MOVE)));

    ASSERT_TRUE(waitUntil([&] { return gripMoved; }));
    EXPECT_TRUE(list().entries().isEmpty());
}

}  // namespace
}  // namespace lyr::test
