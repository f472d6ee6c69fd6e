#include "ui/PointerReadout.h"

#include "block/Block.h"
#include "morph/Morph.h"
#include "plot/FrequencyScale.h"
#include "plot/Spectrogram.h"
#include "ui/Form1Widgets.h"
#include "ui/MixFunctions.h"
#include "ui/PaintBox.h"
#include "ui/Readouts.h"
#include "ui/SignalImage.h"
#include "ui/TimeNavigator.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

PointerReadout::PointerReadout(Form1Widgets& widgets, MixFunctions& mix, TimeNavigator& navigator,
                               QObject* parent)
    : QObject(parent), w(widgets), m_Mix(mix), m_Navigator(navigator) {
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3, w.Image4}) {
        connect(image, &SignalImage::PointerMoved, this, [this, image](QPoint pos) {
            Show(PictureText(image, pos), image->FractionAt(pos.x()));
        });
        connect(image, &SignalImage::PointerLeft, this, &PointerReadout::Clear);
    }
    for (PaintBox* box : {w.MixPaintBox, w.CompressPaintBox}) {
        connect(box, &PaintBox::PointerMoved, this, [this, box](QPoint pos) {
            const TimeSpan& span = m_Navigator.Span();
            // x is mapped into the navigator's span: with first 0.25 and Span() 0.5, x = 100 in a
            // box 200 wide gives 0.5. The max keeps a box of no width from dividing by zero.
            Show(CurveText(box, pos),
                 span.first + span.Span() * pos.x() / std::max(1, box->width()));
        });
        connect(box, &PaintBox::PointerLeft, this, &PointerReadout::Clear);
    }
}

void PointerReadout::Show(const QString& text, double fraction) {
    w.ReadoutPanel->setText(text);
    // A position beyond the widget's edge gives a fraction outside 0 to 1, which must not reach
    // the navigator.
    m_Navigator.SetPointer(std::clamp(fraction, 0.0, 1.0));
}

void PointerReadout::Clear() {
    w.ReadoutPanel->clear();
    m_Navigator.SetPointer(std::nullopt);
}

QString PointerReadout::PictureText(const SignalImage* image, QPoint pos) const {
    const Block* block = image->ShownBlock();
    if (block == nullptr || block->GetSize() < 2 || image->width() < 1) {
        return {};
    }
    const double fraction = std::clamp(image->FractionAt(pos.x() + 0.5), 0.0, 1.0);
    const double total = block->GetSize() * block->Delta();
    const double ruler = m_Navigator.Seconds();
    QString time =
        TimeReadout(fraction * (ruler > 0.0 ? ruler : total), ruler > 0.0 ? ruler : total);
    const bool modulation = image == w.Image2;
    if (ruler > 0.0 && (modulation || std::fabs(total - ruler) >= 0.5 * block->Delta())) {
        time +=
            QString(" (%1 %2)")
                .arg(modulation ? "modulation" : "result", TimeReadout(fraction * total, total));
    }
    if (image->View() == SignalView::Spectrogram) {
        const FrequencyScale scale =
            FrequencyScale::For(1.0 / block->Delta(), image->BlockSize(), image->LogFrequency());
        const double hz = scale.FrequencyAt(1.0 - (pos.y() + 0.5) / std::max(1, image->height()));
        const double level = SpectrumDbfs(*block, fraction, hz, image->BlockSize());
        return time + "   " + QString::fromStdString(FrequencyText(std::round(hz))) + "   " +
               LevelText(level);
    }
    // The elements of the pointer's column.
    const double first = std::clamp(image->FractionAt(pos.x()), 0.0, 1.0);
    const double last = std::clamp(image->FractionAt(pos.x() + 1.0), 0.0, 1.0);
    return time + "   " + LevelText(PeakDbfs(*block, image->ShownPyramid(), first, last));
}

QString PointerReadout::CurveText(const PaintBox* box, QPoint pos) const {
    const bool balance = box == w.MixPaintBox;
    const Block& function = balance ? m_Mix.Balance() : m_Mix.Compression();
    const std::int32_t k = m_Mix.EditorOf(box).IndexAt(pos.x());
    QString text;
    if (m_Navigator.Seconds() > 0.0) {
        const double total = m_Navigator.Seconds();
        text = TimeReadout(static_cast<double>(k) / std::max(1, function.GetSize() - 1) * total,
                           total) +
               "   ";
    }
    return text +
           QString("%1 %2").arg(balance ? "Balance" : "Compression").arg(function.At(k), 0, 'f', 3);
}
