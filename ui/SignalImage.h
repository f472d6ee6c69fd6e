// SignalImage: a picture of a signal, the window's counterpart of an image
// control that holds a bitmap.
//
// It shows one of three contents: nothing yet, the no-signal picture, or a
// Block drawn whole plus a title. A signal is drawn in one of two views: its
// waveform (with an automatic range), or its spectrogram at the picture's
// block size with a frequency scale on the left. The picture is drawn once
// onto a bitmap at the screen's device pixel ratio and shown from there; a
// resize or a move to a screen of another ratio draws it again from the same
// content.
//
// The spectrogram is computed on a worker thread from a copy of the Block,
// taken when the first spectrogram of it is asked for; until it arrives the
// picture shows the previous spectrogram stretched to fit (or a dark
// placeholder) with the scale and the title. Resizes are gathered for a
// moment before a new spectrogram is computed, so dragging the window's
// edge stays smooth.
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

class Block;
class QPainter;

enum class SignalView { Waveform, Spectrogram };

class SignalImage : public QWidget {
    Q_OBJECT
public:
    // The cursor line's colour: apart from the grey waveform picture and
    // from every colour of the spectrogram's map.
    static constexpr QRgb kCursorColour = 0xFF00AAFF;

    explicit SignalImage(QWidget* parent = nullptr);

    void ShowBlock(const Block* block, const QString& title);
    void ShowNoSignal();
    void Clear();

    const Block* ShownBlock() const { return m_pBlock; }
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Content { Empty, NoSignal, Signal };
    struct SpectrumKey {
        std::int32_t iBlockSize = 0;
        QSize pixels;
        bool operator==(const SpectrumKey&) const = default;
    };

    void SetContent(Content content, const Block* block, const QString& title);
    void Redraw();
    void DrawSpectrogram(QPainter& painter, bool exactSpectrum);
    QSize DeviceSize() const;
    bool WantsSpectrogram() const;
    void RequestSpectrogram();
    void SpectrogramReady(std::uint64_t generation, const QImage& image);
    void UpdateCursorColumn(std::optional<int> column);

    Content m_eContent = Content::Empty;
    const Block* m_pBlock = nullptr;
    QString m_Title;
    QImage m_Picture;

    SignalView m_eView = SignalView::Waveform;
    std::int32_t m_iBlockSize = 512;
    std::shared_ptr<const Block> m_pSnapshot;
    // The newest spectrogram of the content, and what it was computed for.
    QImage m_Spectrum;
    SpectrumKey m_SpectrumKey;
    SpectrumKey m_RequestedKey;
    QTimer m_ResizeTimer;
    SpectrogramRenderer m_Renderer;

    std::optional<double> m_dCursorSeconds;
};
