// SignalImage: a picture of a signal, the window's counterpart of an image
// control that holds a bitmap.
//
// It shows one of three contents: nothing yet, the no-signal picture, or a
// signal plus a title. A signal is a list of channels (Blocks of equal
// length), drawn as waveforms stacked from top to bottom, each with an
// automatic range, or as the spectrogram of the first channel at the
// picture's block size with a frequency scale on the left. Each channel
// comes with its MinMaxPyramid (built here when not given), so that a long
// sound is drawn whole and fast. The picture is drawn once onto a bitmap at
// the screen's device pixel ratio, waveforms pixel for device pixel, and
// shown from there; a resize or a move to a screen of another ratio draws
// it again from the same content.
//
// The time view (fractions first ... last of the signal's length, 0 ... 1
// at start) selects the part shown; at 0 ... 1 the waveform is the block
// plot of the whole sound. The pointer's moves and left clicks are reported
// with the fraction of the length under them.
//
// The spectrogram is computed on a worker thread from a copy of the first
// channel, taken when the first spectrogram of it is asked for; until it
// arrives the picture shows the previous spectrogram stretched to fit (or a
// dark placeholder) with the scale and the title. Resizes are gathered for
// a moment before a new spectrogram is computed, so dragging the window's
// edge stays smooth. When samples change in place, only they are copied
// into the copy, and only the spectrogram's columns that read them are
// computed again; a spectrogram on its way is shown first, and the samples
// changed meanwhile are copied once it is in (the copy is written only
// under its lock, which the worker holds while it reads, and only right
// before a new request, after the older ones were cancelled).
//
// A playback cursor, a vertical line at a time in the shown sound, is
// painted over the bitmap and never changes it; showing other content hides
// it. The Block is not owned: the owner keeps it alive while it is shown and
// shows something else before releasing it. UI thread only.
#pragma once

#include "ui/SpectrogramRenderer.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

class Block;
class MinMaxPyramid;
class QPainter;

enum class SignalView { Waveform, Spectrogram };

class SignalImage : public QWidget {
    Q_OBJECT
public:
    // The cursor line's colour: apart from the grey waveform picture and
    // from every colour of the spectrogram's map.
    static constexpr QRgb kCursorColour = 0xFF00AAFF;

    explicit SignalImage(QWidget* parent = nullptr);

    struct Channel {
        const Block* pBlock = nullptr;
        std::shared_ptr<const MinMaxPyramid> pPyramid;
    };

    void ShowBlock(const Block* block, const QString& title,
                   std::shared_ptr<const MinMaxPyramid> pyramid = nullptr);
    void ShowChannels(std::vector<Channel> channels, const QString& title);
    // The blocks shown and their pyramids changed in place, at the samples
    // changed (of the first channel; the others changed there too, or
    // less): drawn again, the view and cursor kept; a spectrogram follows
    // from the columns that read those samples.
    void SamplesChanged(const std::vector<SampleRange>& changed);
    // The no-signal picture, with a title when one is given.
    void ShowNoSignal(const QString& title = QString());
    void Clear();

    // The first channel shown; null without a signal.
    const Block* ShownBlock() const { return m_pBlock; }
    const MinMaxPyramid* ShownPyramid() const;
    std::shared_ptr<const MinMaxPyramid> ShownPyramidShared() const;
    const QString& Title() const { return m_Title; }
    // A new title over the same content.
    void SetTitle(const QString& title);
    // A signal drawn faded (washed out towards white under its title), for
    // one that does not belong to the time scale beside it; off at start
    // and for new content.
    void SetFaded(bool faded);
    bool Faded() const { return m_bFaded; }

    // The part of the signal shown, as fractions of its length.
    void SetTimeView(double first, double last);
    double ViewFirst() const { return m_dViewFirst; }
    double ViewLast() const { return m_dViewLast; }
    // The fraction of the length at logical x (the view's, not clamped).
    double FractionAt(double x) const;
    bool ShowsNoSignal() const { return m_eContent == Content::NoSignal; }
    // The bitmap as last drawn, in device pixels, without the cursor.
    const QImage& Picture() const { return m_Picture; }

    // The view of a signal; Waveform at start. Other contents look the same
    // in both.
    void SetView(SignalView view);
    SignalView View() const { return m_eView; }
    // The spectrogram's block size, a power of two 16 ... 65536; 512 at
    // start. In the waveform view it is only kept for later.
    void SetBlockSize(std::int32_t size);
    std::int32_t BlockSize() const { return m_iBlockSize; }
    // The spectrogram's frequencies on a logarithmic scale; off at start.
    void SetLogFrequency(bool on);
    bool LogFrequency() const { return m_bLogFrequency; }
    // A spectrogram is being computed or due after a resize.
    bool SpectrogramPending() const;

    // Shows the cursor at `seconds` from the start of the shown sound,
    // clamped to the sound; x = seconds / duration * width. Only a signal
    // shows it; a position that is not finite hides it.
    void SetCursorPosition(double seconds);
    void ClearCursor();
    // The first device-pixel column of the cursor line; none while hidden.
    std::optional<int> CursorColumn() const;
    // The line's width in device pixels: one device-independent pixel.
    int CursorWidth() const;

signals:
    // A newly computed spectrogram is in the picture.
    void SpectrogramShown();
    // The pointer moved to pos (logical pixels); left: it went away.
    void PointerMoved(QPoint pos);
    void PointerLeft();
    // A left click at fraction of the signal's length.
    void Clicked(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Content { Empty, NoSignal, Signal };
    struct SpectrumKey {
        std::int32_t iBlockSize = 0;
        QSize pixels;
        double dFirst = 0.0;
        double dLast = 1.0;
        bool bLog = false;
        bool operator==(const SpectrumKey&) const = default;
    };

    void SetContent(Content content, std::vector<Channel> channels, const QString& title);
    void Redraw();
    void DrawWaveforms();
    bool WholeView() const { return m_dViewFirst == 0.0 && m_dViewLast == 1.0; }
    void DrawSpectrogram(QPainter& painter, bool exactSpectrum);
    // Washes area out when the picture is faded.
    void Fade(QPainter& painter, const QRect& area) const;
    QSize DeviceSize() const;
    bool WantsSpectrogram() const;
    // The samples changed into the copy, once the jobs reading it stopped.
    void WriteChanges();
    void RequestSpectrogram();
    void SpectrogramReady(std::uint64_t generation, const SpectrogramPicture& picture);
    void UpdateCursorColumn(std::optional<int> column);

    Content m_eContent = Content::Empty;
    std::vector<Channel> m_vChannels;
    const Block* m_pBlock = nullptr;
    QString m_Title;
    bool m_bFaded = false;
    double m_dViewFirst = 0.0;
    double m_dViewLast = 1.0;
    QImage m_Picture;

    SignalView m_eView = SignalView::Waveform;
    std::int32_t m_iBlockSize = 512;
    bool m_bLogFrequency = false;
    // The worker's copy of the first channel; the UI thread writes into it
    // only under the exclusive lock.
    std::shared_ptr<Block> m_pSnapshot;
    std::shared_ptr<std::shared_mutex> m_pSnapshotLock;
    // The newest spectrogram of the content, what it was computed for, its
    // levels, and the samples of the copy changed since.
    QImage m_Spectrum;
    SpectrumKey m_SpectrumKey;
    std::shared_ptr<const SpectrogramLevels> m_pLevels;
    std::vector<SampleRange> m_vChangedSince;
    // Changed in the first channel, not yet in the copy.
    std::vector<SampleRange> m_vUnwritten;
    SpectrumKey m_RequestedKey;
    QTimer m_ResizeTimer;
    SpectrogramRenderer m_Renderer;

    std::optional<double> m_dCursorSeconds;
};
