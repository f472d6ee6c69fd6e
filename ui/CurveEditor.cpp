#include "ui/CurveEditor.h"

#include "block/Block.h"
#include "block/CurveTools.h"
#include "ui/PaintBox.h"
#include "ui/QtCanvas.h"

#include <QRect>

#include <algorithm>
#include <cmath>

CurveEditor::CurveEditor(Block* pBlock) : m_pBlock(pBlock) {}

void CurveEditor::SetPaintBox(PaintBox* pPaintBox) {
    m_pPaintBox = pPaintBox;
}

void CurveEditor::SetRange(double dMin, double dMax) {
    m_dMin = dMin;
    m_dMax = dMax;
}

void CurveEditor::GetRange(double& dMin, double& dMax) const {
    dMin = m_dMin;
    dMax = m_dMax;
}

void CurveEditor::Clamp(std::int32_t& value, std::int32_t lo, std::int32_t hi) {
    if (value < lo) {
        value = lo;
    } else if (value > hi) {
        value = hi;
    }
}

PlotBox CurveEditor::Box() const {
    return PlotBox::Of(m_pPaintBox->width(), m_pPaintBox->height(),
                       CanvasTextHeight(m_pPaintBox->font()));
}

std::int32_t CurveEditor::IndexAt(std::int32_t X) const {
    const std::int32_t n = m_pBlock->GetSize();
    const std::int32_t boxWidth = m_pPaintBox != nullptr ? m_pPaintBox->width() : 0;
    if (!m_View || boxWidth <= 0 || !(m_View->dLast > m_View->dFirst)) {
        auto k = static_cast<std::int32_t>(PlotBox{.width = boxWidth}.ElementAt(n, X));
        Clamp(k, 0, n - 1);
        return k;
    }
    const double first = m_View->dFirst;
    const double last = m_View->dLast;
    const double position = first + (last - first) * X / boxWidth;
    // The elements shown; between two elements, the nearer one.
    double lo = std::max(0.0, std::ceil(first));
    double hi = std::min(n - 1.0, std::floor(last));
    if (lo > hi) {
        lo = hi = std::clamp(std::round((first + last) / 2.0), 0.0, n - 1.0);
    }
    return static_cast<std::int32_t>(std::clamp(std::floor(position + 0.5), lo, hi));
}

double CurveEditor::ValueAt(std::int32_t Y) const {
    if (m_pPaintBox == nullptr) {
        return m_dMin;
    }
    const double v = Box().ValueAt(Y, m_dMin, m_dMax);
    if (!(m_dSnap > 0.0)) {
        return v;
    }
    return std::clamp(SnapValue(v, m_dSnap), std::min(m_dMin, m_dMax), std::max(m_dMin, m_dMax));
}

bool CurveEditor::HandleMouse(std::int32_t X, std::int32_t Y, bool bDown) {
    if (!m_bDown && !bDown) {
        return false;
    }
    if (bDown) {
        m_bDown = true;
    }
    if (X < 0 && Y < 0) {
        m_iLastX = -1;
        m_bDown = false;
        return false;
    }
    if (m_pPaintBox == nullptr) {
        return false;
    }

    const PlotBox box = Box();
    const std::int32_t S = box.strip;
    const std::int32_t n = m_pBlock->GetSize();

    auto k = static_cast<std::int32_t>(box.ElementAt(n, X));
    Clamp(k, 0, n - 1);
    // No previous point at a press (m_iLastX -1) or after a position left
    // of the box. n X / D alone would say so only while the box has no more
    // columns than the function has points: on a wider one, -1 falls on
    // element 0 and the stroke would be joined to the curve's start.
    std::int32_t kPrev = -1;
    if (m_iLastX >= 0) {
        kPrev = static_cast<std::int32_t>(box.ElementAt(n, m_iLastX));
        Clamp(kPrev, -1, n - 1);
    }
    if (m_View) {
        k = IndexAt(X);
        kPrev = m_iLastX < 0 ? -1 : IndexAt(m_iLastX);
    }

    const double v = ValueAt(Y);
    m_pBlock->At(k) = v;
    m_LastPoint = Point{k, v};

    std::int32_t left = X;
    std::int32_t right = X + 1;
    if (kPrev >= 0) {
        if (kPrev != k) {
            const std::int32_t lo = std::min(k, kPrev);
            const std::int32_t hi = std::max(k, kPrev);
            const double vPrev = m_pBlock->At(kPrev);
            const double vLo = lo == k ? v : vPrev;
            const double vHi = hi == k ? v : vPrev;
            const double step = (vHi - vLo) / (hi - lo);
            double value = vLo;
            for (std::int32_t i = lo; i <= hi; ++i) {
                m_pBlock->At(i) = value;
                value += step;
            }
        }
        left = std::min(m_iLastX, X) - 1;
        right = std::max(m_iLastX, X) + 1;
    }
    // On a box with more columns than points, the lines to the points
    // beside those written reach a point's spacing beyond their columns.
    if (box.width >= n) {
        const std::int32_t reach = (box.width + n - 2) / (n - 1) + 1;
        left -= reach;
        right += reach;
    }
    // Right and bottom edges excluded, as the box's paint expects. Zoomed
    // in, a point's line and marker reach beyond its columns.
    if (m_View) {
        m_pPaintBox->update();
    } else {
        m_pPaintBox->update(QRect(left, S, right - left, box.PlotHeight()));
    }

    m_iLastX = X;
    return true;
}
