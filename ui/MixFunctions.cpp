/*
 * Ties two curves to two paint boxes: the boxes' mouse callbacks pass positions to a curve's
 * editor, which writes into the block that the paint callback draws from. Strokes and loaded files
 * both end in WasChanged, which raises the version that a morph later hands back to MarkMorphed.
 * StrokeFinished fires on release of the left button, while a load reports only through its return
 * value.
 */
#include "ui/MixFunctions.h"

#include "morph/MixFile.h"
#include "morph/Morph.h"
#include "ui/Dialogs.h"
#include "ui/PaintBox.h"
#include "ui/SignalPictures.h"

#include <QFile>

#include <utility>

namespace {

std::string LocalName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

// The editors keep pointers to the blocks, so the blocks must stay declared before them; sizing
// and filling afterwards leaves those pointers valid.
MixFunctions::MixFunctions(Dialogs& dialogs, PaintBox* balanceBox, PaintBox* compressionBox)
    : m_Dialogs(dialogs), m_pBalanceBox(balanceBox), m_pCompressionBox(compressionBox),
      m_BalanceEditor(&m_Balance), m_CompressionEditor(&m_Compression) {
    m_Balance.SetSize(kMixSize);
    m_Balance.Fill(3.0);
    m_Compression.SetSize(kMixSize);
    m_Compression.Fill(3.0);
    Connect(balanceBox, m_BalanceEditor, m_Balance, "Balance");
    Connect(compressionBox, m_CompressionEditor, m_Compression, "Compression");
}

// The callbacks capture this, the editor and the block by reference, so the boxes must not call
// them once this object is gone.
void MixFunctions::Connect(PaintBox* box, CurveEditor& editor, Block& function, const char* title) {
    editor.SetPaintBox(box);
    editor.SetRange(1.0, 5.0);
    box->OnPaint = [this, &function, &editor, box, title](Canvas& canvas) {
        Paint(canvas, function, editor, box, title);
    };
    box->OnMouseDown = [this, &editor](Qt::MouseButton button, int x, int y) {
        if (button == Qt::LeftButton && editor.HandleMouse(x, y, true)) {
            WasChanged();
            m_bStrokeChanged = true;
        }
    };
    box->OnMouseMove = [this, &editor](int x, int y) {
        if (editor.HandleMouse(x, y, false)) {
            WasChanged();
            m_bStrokeChanged = true;
        }
    };
    box->OnMouseUp = [this, &editor](Qt::MouseButton button, int, int) {
        if (button == Qt::LeftButton) {
            editor.HandleMouse(-1, -1, false);
            // The flag is cleared before the callback runs, and a click that altered nothing
            // reports no stroke.
            if (std::exchange(m_bStrokeChanged, false) && StrokeFinished) {
                StrokeFinished();
            }
        }
    };
}

void MixFunctions::Paint(Canvas& canvas, const Block& function, const CurveEditor& editor,
                         const PaintBox* box, const char* title) const {
    double dMin = 0.0;
    double dMax = 0.0;
    editor.GetRange(dMin, dMax);
    function.DrawBlock(canvas, CanvasRect{0, 0, box->width(), box->height() - 1}, 0, kMixSize - 1,
                       dMin, dMax, 0, 0, false);
    DrawTitle(canvas, box->width(), title);
}

void MixFunctions::WasChanged() {
    m_bChanged = true;
    ++m_iVersion;
}

void MixFunctions::MarkMorphed(std::uint64_t version) {
    // If a morph starts at version 4 and a stroke raises it to 5 meanwhile, MarkMorphed(4) leaves
    // the functions marked as changed.
    if (version == m_iVersion) {
        m_bChanged = false;
    }
}

// m_bStrokeChanged stays set, so releasing the button later still calls StrokeFinished for what
// was drawn.
void MixFunctions::EndStrokes() {
    m_BalanceEditor.HandleMouse(-1, -1, false);
    m_CompressionEditor.HandleMouse(-1, -1, false);
}

void MixFunctions::Save(const QString& fileName) {
    if (const Result<void> saved = SaveMix(LocalName(fileName), m_Balance, m_Compression); !saved) {
        m_Dialogs.ShowFailure("Can not create " + fileName, "Error",
                              QString::fromStdString(saved.error().detail));
    }
}

bool MixFunctions::Load(const QString& fileName) {
    const MixLoadResult loaded = LoadMixFile(LocalName(fileName), m_Balance, m_Compression);
    switch (loaded.status) {
    case MixLoadStatus::Loaded:
        break;
    case MixLoadStatus::Unreadable:
        m_Dialogs.ShowFailure("Can not load " + fileName, "Error",
                              QString::fromStdString(loaded.error.detail));
        return false;
    case MixLoadStatus::TooShort:
        m_Dialogs.ShowError(QString("Can not load %1: it holds %2 values, a mix file holds %3.")
                                .arg(fileName)
                                .arg(loaded.count)
                                .arg(2 * kMixSize),
                            "Error");
        return false;
    case MixLoadStatus::NotFinite:
        m_Dialogs.ShowError("Can not load " + fileName + ": it holds a value that is not a number.",
                            "Error");
        return false;
    }
    m_pBalanceBox->repaint();
    m_pCompressionBox->update();
    // Reached only after a successful load, so a failed one keeps the version and a result made
    // from it stays current.
    WasChanged();
    return true;
}
