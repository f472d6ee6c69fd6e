// PointerReadout: the status bar's readout of the place under the pointer,
// over the three pictures and the two curves, and the pointer's fraction
// for zooming around it.
//
// Over a waveform: the time and the level in dBFS; over a spectrogram: the
// time, the frequency and its level; over a curve: the time and the
// curve's value at the index the editor would write there. The time is the
// time scale's, the bearer's (none over a curve without a bearer); over a
// sound of its own time, the modulation spread over the bearer or a result
// of another bearer's length, that sound's own time follows it: "3.700 s
// (modulation 1.234 s)". The text goes when the pointer leaves.
// UI thread only; lives with the window.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class MixFunctions;
class PaintBox;
class SignalImage;
class TimeNavigator;
struct Form1Widgets;

class PointerReadout : public QObject {
    Q_OBJECT
public:
    PointerReadout(Form1Widgets& widgets, MixFunctions& mix, TimeNavigator& navigator,
                   QObject* parent = nullptr);

    // The texts the readout shows for a position, for the tests too.
    QString PictureText(const SignalImage* image, QPoint pos) const;
    QString CurveText(const PaintBox* box, QPoint pos) const;

private:
    void Show(const QString& text, double fraction);
    void Clear();

    Form1Widgets& w;
    MixFunctions& m_Mix;
    TimeNavigator& m_Navigator;
};
