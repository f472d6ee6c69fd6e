#include "ui/SignalImage.h"

#include "block/Block.h"
#include "plot/ColorMap.h"
#include "plot/MinMaxPyramid.h"
#include "plot/SignalPlot.h"
#include "plot/Spectrogram.h"
#include "ui/QtCanvas.h"
#include "ui/SignalPictures.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Long enough to cover the gaps between the events of a dragged window edge.
constexpr int kResizeSettleMs = 150;

// Adds range to ranges, which stay in order and apart: those it meets are
// joined with it.
void AddRange(std::vector<SampleRange>& ranges, SampleRange range) {
    auto it = std::lower_bound(
        ranges.begin(), ranges.end(), range,
        [](const SampleRange& a, const SampleRange& b) { return a.end < b.first; });
    while (it != ranges.end() && it->first <= range.end) {
        range = {std::min(range.first, it->first), std::max(range.end, it->end)};
        it = ranges.erase(it);
    }
    ranges.insert(it, range);
}

} // namespace

SignalImage::SignalImage(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background, so paintEvent has to cover every exposed pixel; the
    // bitmap spans the whole widget for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt sends moves only while a button is held, and PointerMoved would miss
    // plain hovering.
    setMouseTracking(true);
    m_ResizeTimer.setSingleShot(true);
    m_ResizeTimer.setInterval(kResizeSettleMs);
    // Each start() restarts the running timer, so the request goes out once the changes have
    // paused for the full interval.
    connect(&m_ResizeTimer, &QTimer::timeout, this, &SignalImage::RequestSpectrogram);
    connect(&m_Renderer, &SpectrogramRenderer::Ready, this, &SignalImage::SpectrogramReady);
}

void SignalImage::ShowBlock(const Block* block, const QString& title,
                            std::shared_ptr<const MinMaxPyramid> pyramid) {
    if (block == nullptr) {
        ShowNoSignal();
        return;
    }
    ShowChannels({Channel{block, std::move(pyramid)}}, title);
}

// An empty list shows the no-signal picture. Each pBlock must be non-null, as it is dereferenced
// untested. A pyramid that is missing or differs in size from its Block is rebuilt here, since the
// plot would otherwise read another signal's extremes.
void SignalImage::ShowChannels(std::vector<Channel> channels, const QString& title) {
    for (Channel& channel : channels) {
        if (!channel.pPyramid || channel.pPyramid->Size() != channel.pBlock->GetSize()) {
            channel.pPyramid = std::make_shared<const MinMaxPyramid>(*channel.pBlock);
        }
    }
    const Content content = channels.empty() ? Content::NoSignal : Content::Signal;
    SetContent(content, std::move(channels), title);
}

void SignalImage::SamplesChanged(const std::vector<SampleRange>& changed) {
    if (m_eContent != Content::Signal) {
        return;
    }
    if (m_pSnapshot && m_pSnapshot->GetSize() != m_pBlock->GetSize()) {
        m_pSnapshot.reset();
        m_pSnapshotLock.reset();
        m_pLevels.reset();
        m_vChangedSince.clear();
        m_vUnwritten.clear();
    }
    if (m_pSnapshot) {
        for (const SampleRange& range : changed) {
            const SampleRange inside{std::max<std::int64_t>(range.first, 0),
                                     std::min<std::int64_t>(range.end, m_pBlock->GetSize())};
            if (!inside.Empty()) {
                AddRange(m_vUnwritten, inside);
            }
        }
    }
    // A spectrogram stays as it is until the new one comes.
    if (m_eView == SignalView::Waveform) {
        Redraw();
        update();
    }
    RequestSpectrogram();
}

void SignalImage::WriteChanges() {
    if (!m_pSnapshot || m_vUnwritten.empty()) {
        return;
    }
    // The jobs that still read the copy stop within a few frames; the lock
    // waits for them.
    m_Renderer.Cancel();
    const std::unique_lock writing(*m_pSnapshotLock);
    for (const SampleRange& range : m_vUnwritten) {
        std::copy(m_pBlock->Data() + range.first, m_pBlock->Data() + range.end,
                  m_pSnapshot->Data() + range.first);
        AddRange(m_vChangedSince, range);
    }
    m_vUnwritten.clear();
}

void SignalImage::ShowNoSignal(const QString& title) {
    SetContent(Content::NoSignal, {}, title);
}

void SignalImage::Clear() {
    SetContent(Content::Empty, {}, QString());
}

const MinMaxPyramid* SignalImage::ShownPyramid() const {
    return m_vChannels.empty() ? nullptr : m_vChannels.front().pPyramid.get();
}

std::shared_ptr<const MinMaxPyramid> SignalImage::ShownPyramidShared() const {
    return m_vChannels.empty() ? nullptr : m_vChannels.front().pPyramid;
}

void SignalImage::SetTitle(const QString& title) {
    if (title == m_Title) {
        return;
    }
    m_Title = title;
    Redraw();
    update();
}

void SignalImage::SetFaded(bool faded) {
    if (faded == m_bFaded) {
        return;
    }
    m_bFaded = faded;
    Redraw();
    update();
}

void SignalImage::Fade(QPainter& painter, const QRect& area) const {
    if (m_bFaded) {
        painter.fillRect(area, QColor(255, 255, 255, 170));
    }
}

// Written as !(last > first), the test also turns away NaN. The view's length therefore stays
// above zero, which CursorColumn needs for its division.
void SignalImage::SetTimeView(double first, double last) {
    if (!(last > first) || (first == m_dViewFirst && last == m_dViewLast)) {
        return;
    }
    m_dViewFirst = first;
    m_dViewLast = last;
    Redraw();
    update();
    if (WantsSpectrogram()) {
        m_ResizeTimer.start();
    }
}

// At width 400 with the view 0.25 ... 0.75, x = 100 gives 0.25 + 100 / 400 * 0.5 = 0.375.
double SignalImage::FractionAt(double x) const {
    const double w = std::max(1, width());
    return m_dViewFirst + x / w * (m_dViewLast - m_dViewFirst);
}

void SignalImage::SetContent(Content content, std::vector<Channel> channels, const QString& title) {
    m_Renderer.Cancel();
    m_ResizeTimer.stop();
    m_pSnapshot.reset();
    m_pSnapshotLock.reset();
    m_pLevels.reset();
    m_vChangedSince.clear();
    m_vUnwritten.clear();
    m_Spectrum = QImage();
    m_dCursorSeconds.reset();
    m_eContent = content;
    m_vChannels = std::move(channels);
    m_pBlock = m_vChannels.empty() ? nullptr : m_vChannels.front().pBlock;
    m_Title = title;
    m_bFaded = false;
    Redraw();
    repaint();
    RequestSpectrogram();
}

void SignalImage::SetView(SignalView view) {
    if (view == m_eView) {
        return;
    }
    // m_Spectrum survives a switch to the waveform, so switching back with an unchanged key shows
    // it again without computing.
    m_eView = view;
    if (view == SignalView::Waveform) {
        m_Renderer.Cancel();
        m_ResizeTimer.stop();
    }
    Redraw();
    update();
    RequestSpectrogram();
}

// The bitmap is left alone here: the previous spectrogram stays in view until the one with the new
// block size arrives.
void SignalImage::SetBlockSize(std::int32_t size) {
    if (size == m_iBlockSize) {
        return;
    }
    m_iBlockSize = size;
    RequestSpectrogram();
}

void SignalImage::SetLogFrequency(bool on) {
    if (on == m_bLogFrequency) {
        return;
    }
    m_bLogFrequency = on;
    if (WantsSpectrogram()) {
        Redraw();
        update();
        RequestSpectrogram();
    }
}

bool SignalImage::SpectrogramPending() const {
    return m_Renderer.Pending() || m_ResizeTimer.isActive();
}

// The product rounds each side to a whole pixel: 101 logical pixels at ratio 1.25 become 126.
// Redraw and paintEvent use the same product, so their sizes can be compared exactly.
QSize SignalImage::DeviceSize() const {
    return size() * devicePixelRatioF();
}

bool SignalImage::WantsSpectrogram() const {
    return m_eView == SignalView::Spectrogram && m_eContent == Content::Signal;
}

void SignalImage::RequestSpectrogram() {
    m_ResizeTimer.stop();
    if (!WantsSpectrogram()) {
        return;
    }
    const SpectrumKey key{m_iBlockSize, DeviceSize(), m_dViewFirst, m_dViewLast, m_bLogFrequency};
    if (key.pixels.isEmpty() || key.pixels.width() > kMaxSpectrogramSide ||
        key.pixels.height() > kMaxSpectrogramSide) {
        return;
    }
    if (m_Renderer.Pending() && m_RequestedKey == key) {
        // Its picture comes first, and the changes since follow it.
        return;
    }
    WriteChanges();
    const bool shown = !m_Spectrum.isNull() && m_SpectrumKey == key;
    if (shown && m_vChangedSince.empty()) {
        // Back to what is shown already (a size or block size changed and
        // changed back): nothing newer is wanted.
        m_Renderer.Cancel();
        return;
    }
    if (!m_pSnapshot) {
        m_pSnapshotLock = std::make_shared<std::shared_mutex>();
        // Written under the lock too, so that no reader comes before it
        // without an order between them.
        const std::unique_lock writing(*m_pSnapshotLock);
        m_pSnapshot = std::make_shared<Block>(*m_pBlock);
    }
    SpectrogramRequest request{m_pSnapshot, key.iBlockSize, key.pixels,     key.dFirst,
                               key.dLast,   key.bLog,       m_pSnapshotLock};
    if (shown && m_pLevels) {
        request.pBefore = m_pLevels;
        request.vChanged = m_vChangedSince;
    }
    m_RequestedKey = key;
    m_Renderer.Request(std::move(request));
}

void SignalImage::SpectrogramReady(std::uint64_t, const SpectrogramPicture& picture) {
    // Made after the copy's last change: the copy is written only just
    // before a request.
    m_Spectrum = picture.image;
    m_pLevels = picture.pLevels;
    m_vChangedSince.clear();
    m_SpectrumKey = m_RequestedKey;
    Redraw();
    update();
    emit SpectrogramShown();
    // Samples that changed while it was computed.
    if (!m_vUnwritten.empty()) {
        RequestSpectrogram();
    }
}

void SignalImage::Redraw() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    // A spectrogram of the right size is the bitmap itself, pixel for pixel.
    const bool exactSpectrum =
        WantsSpectrogram() && m_Spectrum.size() == pixels && m_SpectrumKey.dFirst == m_dViewFirst &&
        m_SpectrumKey.dLast == m_dViewLast && m_SpectrumKey.bLog == m_bLogFrequency;
    m_Picture = exactSpectrum ? m_Spectrum.copy() : QImage(pixels, QImage::Format_RGB32);
    m_Picture.setDevicePixelRatio(ratio);
    if (m_Picture.isNull()) {
        return;
    }
    if (!exactSpectrum) {
        m_Picture.fill(palette().base().color());
    }
    QPainter painter(&m_Picture);
    painter.setFont(font());
    QtCanvas canvas(painter, rect());
    switch (m_eContent) {
    case Content::Empty:
        break;
    case Content::NoSignal:
        DrawNoSignal(canvas);
        if (!m_Title.isEmpty()) {
            DrawTitle(canvas, width(), m_Title.toStdString());
        }
        break;
    case Content::Signal:
        if (m_eView == SignalView::Spectrogram) {
            DrawSpectrogram(painter, exactSpectrum);
            Fade(painter, rect());
            DrawSpectrogramTitle(painter, width(), m_Title);
        } else {
            painter.end();
            DrawWaveforms();
        }
        break;
    }
}

void SignalImage::DrawWaveforms() {
    // Drawn in device pixels, so that a column of the plot is one column of
    // the screen at any ratio; the font grows with the ratio instead.
    const qreal ratio = m_Picture.devicePixelRatio();
    m_Picture.setDevicePixelRatio(1.0);
    {
        QPainter painter(&m_Picture);
        QFont scaled = font();
        if (ratio != 1.0) {
            if (scaled.pixelSize() > 0) {
                scaled.setPixelSize(static_cast<int>(std::lround(scaled.pixelSize() * ratio)));
            } else {
                scaled.setPointSizeF(scaled.pointSizeF() * ratio);
            }
        }
        painter.setFont(scaled);
        const QRect area(QPoint(0, 0), m_Picture.size());
        QtCanvas canvas(painter, area);
        const int count = static_cast<int>(m_vChannels.size());
        for (int i = 0; i < count; ++i) {
            const Channel& channel = m_vChannels[static_cast<std::size_t>(i)];
            const CanvasRect rect{0, area.height() * i / count, area.width(),
                                  area.height() * (i + 1) / count};
            PlotOptions options;
            options.pPyramid = channel.pPyramid.get();
            if (!WholeView()) {
                options.view = FractionView(channel.pBlock->GetSize(), m_dViewFirst, m_dViewLast);
            }
            DrawSignal(*channel.pBlock, canvas, rect, 0.0, 0.0, options);
        }
        Fade(painter, area);
        DrawTitle(canvas, area.width(), m_Title.toStdString());
    }
    m_Picture.setDevicePixelRatio(ratio);
}

void SignalImage::DrawSpectrogram(QPainter& painter, bool exactSpectrum) {
    if (!exactSpectrum) {
        // The colour of the legend's lower end, so a missing spectrogram looks like silence.
        painter.fillRect(rect(), QColor::fromRgb(ColorMapRgb(0.0)));
        if (!m_Spectrum.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(rect()), m_Spectrum);
            painter.restore();
        }
    }
    DrawFrequencyAxis(painter, size(), devicePixelRatioF(), 1.0 / m_pBlock->Delta(), m_iBlockSize,
                      m_bLogFrequency);
    DrawDecibelLegend(painter, size(), kSpectrogramFloorDb);
}

// A cursor at 2.5 s of a 10 s sound is fraction 0.25; with the view 0 ... 0.5 on 800 device pixels
// it falls on column 0.25 / 0.5 * 800 = 400. A position outside the view has no column.
std::optional<int> SignalImage::CursorColumn() const {
    if (!m_dCursorSeconds || m_eContent != Content::Signal) {
        return std::nullopt;
    }
    const int deviceWidth = DeviceSize().width();
    const double duration = m_pBlock->GetSize() * m_pBlock->Delta();
    if (deviceWidth < 1 || !(duration > 0.0)) {
        return std::nullopt;
    }
    const double fraction = std::clamp(*m_dCursorSeconds / duration, 0.0, 1.0);
    if (fraction < m_dViewFirst || fraction > m_dViewLast) {
        return std::nullopt;
    }
    const double x =
        std::floor((fraction - m_dViewFirst) / (m_dViewLast - m_dViewFirst) * deviceWidth);
    // At the very end of the view x would equal the width; the limit keeps the whole line inside.
    const double last = std::max(0, deviceWidth - CursorWidth());
    return static_cast<int>(std::clamp(x, 0.0, last));
}

int SignalImage::CursorWidth() const {
    return std::max(1, static_cast<int>(std::lround(devicePixelRatioF())));
}

void SignalImage::SetCursorPosition(double seconds) {
    if (!std::isfinite(seconds)) {
        ClearCursor();
        return;
    }
    // The old column must be read before the time changes, or the old line could not be erased.
    // Steps that stay within one column cause no repaint.
    const std::optional<int> before = CursorColumn();
    m_dCursorSeconds = seconds;
    const std::optional<int> after = CursorColumn();
    if (before != after) {
        UpdateCursorColumn(before);
        UpdateCursorColumn(after);
    }
}

void SignalImage::ClearCursor() {
    const std::optional<int> before = CursorColumn();
    m_dCursorSeconds.reset();
    UpdateCursorColumn(before);
}

void SignalImage::UpdateCursorColumn(std::optional<int> column) {
    if (!column) {
        return;
    }
    // The logical pixels that hold the line, and one on either side for
    // fractional ratios.
    const qreal ratio = devicePixelRatioF();
    const int left = static_cast<int>(std::floor(*column / ratio)) - 1;
    const int right = static_cast<int>(std::ceil((*column + CursorWidth()) / ratio)) + 1;
    update(QRect(left, 0, right - left, height()));
}

void SignalImage::paintEvent(QPaintEvent* event) {
    // A move to a screen of another ratio need not bring a resize event, so the bitmap is checked
    // at each paint.
    if (m_Picture.size() != size() * devicePixelRatioF() ||
        m_Picture.devicePixelRatio() != devicePixelRatioF()) {
        Redraw();
        if (WantsSpectrogram()) {
            m_ResizeTimer.start();
        }
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), m_Picture);
    if (const std::optional<int> column = CursorColumn()) {
        const qreal ratio = devicePixelRatioF();
        painter.fillRect(QRectF(*column / ratio, 0, CursorWidth() / ratio, height()),
                         QColor::fromRgb(kCursorColour));
    }
}

void SignalImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The stretched picture follows the edge at once; the exact one waits for the timer.
    Redraw();
    if (WantsSpectrogram()) {
        m_ResizeTimer.start();
    }
}

void SignalImage::mouseMoveEvent(QMouseEvent* event) {
    emit PointerMoved(event->position().toPoint());
    // QWidget's handler ignores the event, so Qt offers it to the parent as well.
    QWidget::mouseMoveEvent(event);
}

void SignalImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_eContent == Content::Signal) {
        // A view reaching past the sound can put the pointer outside it; receivers still get 0 ...
        // 1.
        emit Clicked(std::clamp(FractionAt(event->position().x()), 0.0, 1.0));
    }
    QWidget::mousePressEvent(event);
}

void SignalImage::leaveEvent(QEvent* event) {
    emit PointerLeft();
    QWidget::leaveEvent(event);
}
