// The figures a running transfer shows: amounts in the unit that suits the total, the
// rate since the start and the time left at that rate.
#include <gtest/gtest.h>

#include "recorder/TransferFigures.h"

namespace lyr::recorder {
namespace {

struct Case {
    uint64_t done;
    uint64_t total;
    double seconds;
    const char* text;
};

TEST(TransferFigures, TextsAcrossSizesAndRates)
{
    constexpr uint64_t MiB = 1024 * 1024;
    const Case cases[] = {
        {12 * MiB, 64 * MiB, 1.0, "12.0 of 64.0 MiB, 12.6 MB/s, 0:04 left"},
        {64 * MiB, 64 * MiB, 61.0, "64.0 of 64.0 MiB, 1.1 MB/s, 0:00 left"},
        {0, 64 * MiB, 0.5, "0.0 of 64.0 MiB"},       // no rate yet
        {MiB, 2 * MiB, 0.0, "1.0 of 2.0 MiB"},       // no time yet
        {512, 1280, 1.0, "0.5 of 1.3 KiB, 0.00 MB/s, 0:01 left"},
        {30 * MiB, 64 * MiB, 150.0, "30.0 of 64.0 MiB, 0.21 MB/s, 2:50 left"},
        {70 * MiB, 64 * MiB, 1.0, "70.0 of 64.0 MiB, 73.4 MB/s, 0:00 left"},  // more than announced
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferText(c.done, c.total, c.seconds).toStdString(), c.text) << c.done << " " << c.seconds;
}

}  // namespace
}  // namespace lyr::recorder
