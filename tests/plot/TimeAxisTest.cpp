// The time scale: labels in seconds or minutes, ticks that never crowd,
// and the zoom and scroll of the part shown.
#include "plot/TimeAxis.h"

#include <gtest/gtest.h>

namespace {

int CharWidth(const std::string& text) {
    return 7 * static_cast<int>(text.size());
}

} // namespace

TEST(TimeAxis, TextInSecondsOrMinutes) {
    const struct {
        double seconds;
        int decimals;
        bool minutes;
        const char* text;
    } cases[] = {
        {1.25, 2, false, "1.25 s"},    {0.0, 1, false, "0.0 s"},    {754.46, 1, true, "12:34.5"},
        {59.96, 1, true, "1:00.0"},    {3600.0, 0, true, "60:00"},  {5.0, 0, true, "0:05"},
        {61.005, 3, true, "1:01.005"}, {900.0, 1, true, "15:00.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText(c.seconds, c.decimals, c.minutes), c.text) << c.seconds;
    }
}

TEST(TimeAxis, TicksAreRoundSpacedAndInside) {
    const struct {
        double t0, t1, width;
        bool minutes;
        double step;
        const char* first;
    } cases[] = {
        {0.0, 2.5, 800.0, false, 0.2, "0.0 s"},     // a short sound
        {0.0, 900.0, 800.0, true, 120.0, "0:00"},   // 15 minutes
        {421.3, 422.3, 800.0, true, 0.1, "7:01.3"}, // one second of them
        {0.0, 3600.0, 400.0, true, 600.0, "0:00"},  // an hour, narrow
    };
    for (const auto& c : cases) {
        const std::vector<TimeTick> ticks = TimeTicks(c.t0, c.t1, c.width, c.minutes, CharWidth);
        ASSERT_GE(ticks.size(), 2u) << c.t1;
        EXPECT_EQ(ticks.front().label, c.first);
        EXPECT_NEAR(ticks[1].seconds - ticks[0].seconds, c.step, 1e-9) << c.t0 << " " << c.t1;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].x, -1e-6);
            EXPECT_LE(ticks[i].x, c.width + 1e-6);
            EXPECT_NEAR(ticks[i].x, (ticks[i].seconds - c.t0) / (c.t1 - c.t0) * c.width, 1e-6);
            if (i > 0) {
                EXPECT_GT(ticks[i].x - ticks[i - 1].x, CharWidth(ticks[i].label));
            }
        }
    }
    EXPECT_TRUE(TimeTicks(1.0, 1.0, 800.0, false, CharWidth).empty());
    EXPECT_TRUE(TimeTicks(0.0, 1.0, 0.0, false, CharWidth).empty());
}

TEST(TimeAxis, ZoomKeepsTheAnchorAndStaysInside) {
    const TimeSpan whole;
    const TimeSpan in = whole.Zoomed(4.0, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(in.first, 0.375);
    EXPECT_DOUBLE_EQ(in.last, 0.625);
    // The anchor keeps its place on the screen: a quarter from the left.
    const TimeSpan again = in.Zoomed(2.0, 0.4375, 1e-6);
    EXPECT_DOUBLE_EQ((0.4375 - again.first) / again.Span(), 0.25);
    EXPECT_DOUBLE_EQ(again.Span(), 0.125);
    // Near an edge the part is moved inside; out past the whole is the whole.
    const TimeSpan edge = TimeSpan{0.0, 0.1}.Zoomed(0.25, 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(edge.first, 0.0);
    EXPECT_DOUBLE_EQ(edge.last, 0.4);
    EXPECT_EQ(in.Zoomed(0.01, 0.5, 1e-6), whole);
    // Never closer than the smallest span.
    EXPECT_DOUBLE_EQ(whole.Zoomed(1e9, 0.3, 0.001).Span(), 0.001);
    EXPECT_EQ(in.ScrolledTo(0.9), (TimeSpan{0.75, 1.0}));
    EXPECT_EQ(in.ScrolledTo(-3.0), (TimeSpan{0.0, 0.25}));
}
