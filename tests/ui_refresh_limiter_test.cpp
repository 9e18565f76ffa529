// The transfer views' refresh limit: at most one showing per interval, and the last
// state always on screen.
#include <gtest/gtest.h>

#include "tests/support/EventWait.h"
#include "ui/RefreshLimiter.h"

namespace lyr {
namespace {

TEST(RefreshLimiter, ShowsAtOnceThenOncePerIntervalAndTheLastStateAtTheEnd)
{
    int state = 0;
    std::vector<int> shown;
    RefreshLimiter limiter([&] { shown.push_back(state); });

    for (state = 1; state <= 50; ++state)
        limiter.request();
    EXPECT_EQ(shown, (std::vector<int>{1}));  // the first at once, the rest wait
    state = 50;
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }, 2000));
    EXPECT_EQ(shown.back(), 50);  // the interval's end shows the latest

    limiter.request();  // within the new interval: waits...
    state = 60;
    limiter.flush();  // ...until the transfer ends
    EXPECT_EQ(shown, (std::vector<int>{1, 50, 60}));
    limiter.flush();  // nothing waits: nothing shown twice
    EXPECT_EQ(shown.size(), 3u);
}

}  // namespace
}  // namespace lyr
