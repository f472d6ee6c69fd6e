#include "ui/CurveEditor.h"

#include "block/Block.h"
#include "ui/PaintBox.h"
#include "ui/QtCanvas.h"

#include <QRect>

#include <algorithm>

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

    const std::int32_t boxWidth = m_pPaintBox->width();
    const std::int32_t boxHeight = m_pPaintBox->height();
    const std::int32_t S = CanvasTextHeight(m_pPaintBox->font()) + 4;
    const std::int32_t P = boxHeight - 2 * S;
    const std::int32_t n = m_pBlock->GetSize();
    const std::int64_t D = static_cast<std::int64_t>(boxWidth) + 1;

    auto k = static_cast<std::int32_t>(std::int64_t{n} * X / D);
    Clamp(k, 0, n - 1);
    auto kPrev = static_cast<std::int32_t>(std::int64_t{n} * m_iLastX / D);
    Clamp(kPrev, -1, n - 1);

    Clamp(Y, S, boxHeight - S);
    const double v = m_dMax - (m_dMax - m_dMin) / P * (Y - S);
    m_pBlock->At(k) = v;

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
    // Right and bottom edges excluded, as the box's paint expects.
    m_pPaintBox->update(QRect(left, S, right - left, boxHeight - 2 * S));

    m_iLastX = X;
    return true;
}
