// TimeAxis: the time scale shared by the window's pictures and curves, and
// the zoom and scroll arithmetic of the part they show.
//
// A TimeSpan is the part shown, as fractions first ... last of the whole
// length (0 ... 1 shows everything). Zoomed keeps the fraction under the
// pointer where it is on the screen; every result lies inside 0 ... 1 and
// spans at least minSpan.
//
// TimeTicks lays out the ticks and labels of the seconds t0 ... t1 drawn
// over a width of pixels: a round step (1, 2 or 5 times a power of ten
// seconds below a minute; 10 s, 15 s, 30 s and whole minutes above) chosen
// so that neighbouring labels, measured with textWidth, keep a gap. Labels
// read "1.25 s" while the whole sound is shorter than a minute and
// "12:03.5" (minutes:seconds) from a minute on, with as many decimals as
// the step needs. TimeText formats a time the same way for the status bar.
//
// Pure functions; no Qt. Thread safety: none needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TimeSpan {
    double first = 0.0;
    double last = 1.0;

    double Span() const { return last - first; }
    bool Whole() const { return first <= 0.0 && last >= 1.0; }
    bool operator==(const TimeSpan&) const = default;

    // factor > 1 zooms in, < 1 out; anchor: the fraction that stays put.
    TimeSpan Zoomed(double factor, double anchor, double minSpan) const;
    // The same span starting at first, moved inside 0 ... 1.
    TimeSpan ScrolledTo(double first) const;
};

struct TimeTick {
    double seconds = 0.0;
    double x = 0.0; // pixels from the left edge
    std::string label;
};

// minutes: the "m:ss" form (for sounds of a minute or longer).
std::vector<TimeTick> TimeTicks(double t0, double t1, double width, bool minutes,
                                const std::function<int(const std::string&)>& textWidth);

// seconds with decimals digits, in the form TimeTicks uses.
std::string TimeText(double seconds, int decimals, bool minutes);
