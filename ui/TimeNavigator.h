// TimeNavigator: the one time view that every picture and both curves
// share, so that they stay aligned: zoom (View > Zoom In, Zoom Out, Zoom to
// Fit; Ctrl+wheel and Ctrl++ / Ctrl+- around the pointer), the horizontal
// scroll bar (and the plain wheel while zoomed), and the time scale under
// the lower pages.
//
// The view is a TimeSpan of fractions of the length; the time line is the
// bearer's (its seconds label the scale; the curves span it, the modulation
// is spread over it as the morph spreads it). Without a bearer the scale is
// empty and the view still zooms the curves. Zooming stops at a few samples
// (or a few curve points) across. UI thread only; lives with the window.
#pragma once

#include "plot/TimeAxis.h"

#include <QObject>

#include <cstdint>
#include <optional>

class MixFunctions;
class QWidget;
struct Form1Widgets;

class TimeNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr double kZoomStep = 2.0;

    TimeNavigator(Form1Widgets& widgets, MixFunctions& mix, QObject* parent = nullptr);

    // The bearer's length in seconds and samples; 0: there is none.
    void SetTimeline(double seconds, std::int64_t samples);
    double Seconds() const { return m_dSeconds; }

    const TimeSpan& Span() const { return m_Span; }
    void SetSpan(TimeSpan span);
    // Around anchor (a fraction); none: the pointer's place when it is over
    // a picture, else the middle.
    void ZoomIn(std::optional<double> anchor = std::nullopt);
    void ZoomOut(std::optional<double> anchor = std::nullopt);
    void Fit();
    // The fraction under the pointer, while it is over a picture or curve.
    void SetPointer(std::optional<double> fraction) { m_Pointer = fraction; }

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double MinSpan() const;
    void Zoom(double factor, std::optional<double> anchor);
    void Apply();
    void UpdateScale();
    // The picture or curve box of the lower page that is shown.
    QWidget* LowerPicture() const;

    Form1Widgets& w;
    MixFunctions& m_Mix;
    TimeSpan m_Span;
    double m_dSeconds = 0.0;
    std::int64_t m_iSamples = 0;
    std::optional<double> m_Pointer;
    bool m_bApplying = false;
};
