/*
 * Draws one terminal line in place, returning to its start instead of ending it. Show drops calls
 * that come too soon after the last drawing, and Clear, also run by the destructor, wipes the line
 * so that other text starts on an empty one.
 */
#include "cli/ProgressBar.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 30;
constexpr auto kInterval = std::chrono::milliseconds(100);

} // namespace

ProgressBar::ProgressBar(bool enabled)
    : m_bEnabled(enabled && ::isatty(STDERR_FILENO) == 1), m_Start(Clock::now()),
      m_LastDraw(m_Start) {}

void ProgressBar::Show(std::int32_t done, std::int32_t total) {
    if (!m_bEnabled || total <= 0) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // Short morphs end before the first line would be drawn.
    if (now - m_LastDraw < kInterval) {
        return;
    }
    m_LastDraw = now;
    const double fraction = static_cast<double>(done) / total;
    const double elapsed = std::chrono::duration<double>(now - m_Start).count();
    // 15 of 60 frames give 0.25 * 30 = 7 marks and 23 dots. done must lie within 0 to total,
    // because both parts are used as lengths.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    char left[48] = "";
    // At 0 frames the estimate would divide by zero. 2 s spent at a fraction of 0.25 leave 2 *
    // 0.75 / 0.25 = 6 s.
    if (done > 0) {
        std::snprintf(left, sizeof left, ", about %.1f s left",
                      elapsed * (1.0 - fraction) / fraction);
    }
    std::fprintf(stderr, "\r[%s] %d/%d frames %3d%%  %.1f s%s\033[K", bar.c_str(), done, total,
                 static_cast<int>(fraction * 100.0), elapsed, left);
    std::fflush(stderr);
    m_bDrawn = true;
}

void ProgressBar::Clear() {
    if (m_bDrawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_bDrawn = false;
    }
}
