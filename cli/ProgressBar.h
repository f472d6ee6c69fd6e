// The morph's progress on a terminal: one line on stderr, redrawn at most ten
// times a second, with the frames done, the percentage, the time so far and
// an estimate of the time left. Silent when stderr is no terminal or when
// switched off. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // done of total frames.
    void Show(std::int32_t done, std::int32_t total);
    // Removes the line, if one was drawn.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    bool m_bEnabled;
    bool m_bDrawn = false;
    Clock::time_point m_Start;
    Clock::time_point m_LastDraw;
};
