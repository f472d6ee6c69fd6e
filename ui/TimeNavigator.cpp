/*
 * Keeps one visible span of the time line and pushes it to the pictures, the curves, the scroll
 * bar, the zoom actions and the ruler. Zoom actions, scroll bar and wheel all end in SetSpan,
 * which limits the span, stores it and calls Apply if it changed. Apply updates the widgets and
 * then emits Changed. Resizes and page changes move only the ruler, through UpdateScale.
 */
#include "ui/TimeNavigator.h"

#include "morph/Morph.h"
#include "ui/Form1Widgets.h"
#include "ui/MixFunctions.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/TabSheet.h"
#include "ui/TimeRuler.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The scroll bar's steps over the whole length: fine enough for a second
// of an hour.
constexpr int kScrollSteps = 1000000;

} // namespace

TimeNavigator::TimeNavigator(Form1Widgets& widgets, MixFunctions& mix, QObject* parent)
    : QObject(parent), w(widgets), m_Mix(mix) {
    // triggered carries a bool; the lambda drops it so that it can't be converted into a zoom
    // anchor.
    connect(w.ZoomIn1, &QAction::triggered, this, [this] { ZoomIn(); });
    connect(w.ZoomOut1, &QAction::triggered, this, [this] { ZoomOut(); });
    connect(w.ZoomFit1, &QAction::triggered, this, &TimeNavigator::Fit);
    connect(w.TimeScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // Apply moves the bar itself; without this test its rounded value would come back as a new
        // span in the middle of the update.
        if (!m_bApplying) {
            SetSpan(m_Span.ScrolledTo(static_cast<double>(value) / kScrollSteps));
        }
    });
    connect(w.MixPageControl, &QTabWidget::currentChanged, this, &TimeNavigator::UpdateScale);
    for (QWidget* picture : std::initializer_list<QWidget*>{w.Image1, w.Image2, w.Image3, w.Image4,
                                                            w.MixPaintBox, w.CompressPaintBox}) {
        picture->installEventFilter(this);
    }
    Apply();
}

// A negative or non-finite length counts as no sound. Apply runs even when the span stays the
// same, because the ruler's seconds depend on the length.
void TimeNavigator::SetTimeline(double seconds, std::int64_t samples) {
    m_dSeconds = seconds > 0.0 && std::isfinite(seconds) ? seconds : 0.0;
    m_iSamples = std::max<std::int64_t>(0, samples);
    // A view closer than the new sound allows widens to it.
    if (m_Span.Span() < MinSpan()) {
        m_Span = m_Span.Zoomed(1.0, (m_Span.first + m_Span.last) / 2.0, MinSpan());
    }
    Apply();
}

double TimeNavigator::MinSpan() const {
    // Sixteen samples must stay in view: with 48000 samples the smallest span is 16 / 48000, about
    // 0.00033. The 1e-9 takes over for extremely long sounds.
    return m_iSamples > 0 ? std::max(16.0 / static_cast<double>(m_iSamples), 1e-9) : 4.0 / kMixSize;
}

void TimeNavigator::SetSpan(TimeSpan span) {
    span = span.Zoomed(1.0, span.first, MinSpan()).ScrolledTo(span.first);
    if (span.Span() < MinSpan()) {
        span = TimeSpan{}.Zoomed(1.0 / MinSpan(), span.first, MinSpan());
    }
    if (span == m_Span) {
        return;
    }
    m_Span = span;
    Apply();
}

void TimeNavigator::ZoomIn(std::optional<double> anchor) {
    Zoom(kZoomStep, anchor);
}

void TimeNavigator::ZoomOut(std::optional<double> anchor) {
    Zoom(1.0 / kZoomStep, anchor);
}

void TimeNavigator::Fit() {
    SetSpan(TimeSpan{});
}

void TimeNavigator::Zoom(double factor, std::optional<double> anchor) {
    // An explicit anchor wins, then the pointer's place, then the middle of the view.
    const double at = anchor.value_or(m_Pointer.value_or((m_Span.first + m_Span.last) / 2.0));
    SetSpan(m_Span.Zoomed(factor, at, MinSpan()));
}

void TimeNavigator::Apply() {
    m_bApplying = true;
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3, w.Image4}) {
        image->SetTimeView(m_Span.first, m_Span.last);
    }
    m_Mix.SetTimeView(m_Span.first, m_Span.last);
    const bool whole = m_Span.Whole();
    // A span of 0.25 starting at 0.5 gives a page of 250000, a range of 0 ... 750000 and a value
    // of 500000, which the scroll handler divides back to 0.5.
    const int page = static_cast<int>(std::lround(m_Span.Span() * kScrollSteps));
    w.TimeScrollBar->setRange(0, kScrollSteps - page);
    w.TimeScrollBar->setPageStep(std::max(1, page));
    w.TimeScrollBar->setSingleStep(std::max(1, page / 10));
    w.TimeScrollBar->setValue(static_cast<int>(std::lround(m_Span.first * kScrollSteps)));
    w.TimeScrollBar->setVisible(!whole);
    // The tiny margin keeps rounding from leaving Zoom In enabled at the limit.
    w.ZoomIn1->setEnabled(m_Span.Span() > MinSpan() * (1.0 + 1e-9));
    w.ZoomOut1->setEnabled(!whole);
    w.ZoomFit1->setEnabled(!whole);
    m_bApplying = false;
    UpdateScale();
    emit Changed();
}

QWidget* TimeNavigator::LowerPicture() const {
    QWidget* page = w.MixPageControl->currentWidget();
    if (page == w.ResultTabSheet) {
        return w.Image3;
    }
    if (page == w.CompressTabSheet) {
        return w.CompressPaintBox;
    }
    return w.MixPaintBox;
}

void TimeNavigator::UpdateScale() {
    QWidget* picture = LowerPicture();
    // Both left edges are mapped to the window because the picture and the ruler may have
    // different parents; the difference is the picture's edge in the ruler's coordinates. mapTo
    // needs the ruler to be in the same window.
    const int left = picture->mapTo(picture->window(), QPoint(0, 0)).x() -
                     w.TimeRuler1->mapTo(picture->window(), QPoint(0, 0)).x();
    w.TimeRuler1->SetScale(left, picture->width());
    if (m_dSeconds > 0.0) {
        w.TimeRuler1->SetRange(m_Span.first * m_dSeconds, m_Span.last * m_dSeconds,
                               m_dSeconds >= 60.0);
    } else {
        w.TimeRuler1->Clear();
    }
}

bool TimeNavigator::eventFilter(QObject* watched, QEvent* event) {
    auto* picture = qobject_cast<QWidget*>(watched);
    if (picture == nullptr) {
        return false;
    }
    // The result is false so that the picture still handles its own resize.
    if (event->type() == QEvent::Resize) {
        UpdateScale();
        return false;
    }
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta =
        wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    if (delta == 0) {
        return false;
    }
    // A usual wheel notch is 120 units; finer devices give fractions. With Ctrl, 240 units zoom in
    // by 2 to the power 2, that is 4, and -120 halves the zoom.
    const double notches = delta / 120.0;
    if (wheel->modifiers() & Qt::ControlModifier) {
        // With the view starting at 0.2 and spanning 0.4, a pointer at x = 150 of 600 pixels gives
        // 0.2 + 0.4 * 0.25 = 0.3.
        const double at =
            m_Span.first + m_Span.Span() * wheel->position().x() / std::max(1, picture->width());
        Zoom(std::pow(kZoomStep, notches), at);
        return true;
    }
    if (!m_Span.Whole()) {
        // One notch up moves the view back by a tenth of its span. When the whole length is shown
        // the event is passed on instead.
        SetSpan(m_Span.ScrolledTo(m_Span.first - notches * m_Span.Span() / 10.0));
        return true;
    }
    return false;
}
