#include "ui/TimeRuler.h"

#include "plot/TimeAxis.h"

#include <QPainter>

#include <cmath>

TimeRuler::TimeRuler(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimeRuler::SetRange(double t0, double t1, bool minutes) {
    m_dT0 = t0;
    m_dT1 = t1;
    m_bMinutes = minutes;
    update();
}

void TimeRuler::SetScale(int left, int width) {
    m_iLeft = left;
    m_iWidth = width;
    update();
}

void TimeRuler::Clear() {
    // The pixel stretch is kept, so a later SetRange alone brings the scale back in place.
    SetRange(0.0, 0.0, false);
}

QSize TimeRuler::sizeHint() const {
    // Leaves five pixels above the text for the ticks and two below it.
    return QSize(100, fontMetrics().height() + 7);
}

void TimeRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QFontMetrics metrics = fontMetrics();
    // The layout measures labels through this callback, so its spacing follows the ruler's own
    // font.
    const std::vector<TimeTick> ticks =
        TimeTicks(m_dT0, m_dT1, m_iWidth, m_bMinutes, [&metrics](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        });
    painter.setPen(palette().windowText().color());
    for (const TimeTick& tick : ticks) {
        const int x = m_iLeft + static_cast<int>(std::floor(tick.x));
        painter.drawLine(x, 0, x, 4);
        const QString label = QString::fromStdString(tick.label);
        // With the scale at 10 and 200 wide, a label 40 wide for a tick at 205 would start at 185
        // and is held at 170. A label wider than the scale starts at its left edge; the inner max
        // keeps clamp's bounds in order.
        const int w = metrics.horizontalAdvance(label);
        // Centred on the tick, kept inside the scale's ends.
        const int left = std::clamp(x - w / 2, m_iLeft, std::max(m_iLeft, m_iLeft + m_iWidth - w));
        painter.drawText(left, 5 + metrics.ascent(), label);
    }
}
