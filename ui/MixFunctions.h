// MixFunctions: the two mix functions of the window, Balance and
// Compression, with their editors, their pictures and their .mix files.
//
// Both start flat at 3 on kMixSize values, drawn between 1 and 5; a press
// and drag of the left mouse button draws into the function under it.
// Changed() holds from any change (a stroke, a loaded file) until a morph
// of the functions as they are now (MarkMorphed with the Version() that
// morph started at); Version counts the changes. A finished stroke that
// changed its function calls StrokeFinished. Load and Save show what went
// wrong in boxes titled "Error"; a file that is no use leaves both
// functions as they were. UI thread only.
#pragma once

#include "block/Block.h"
#include "ui/CurveEditor.h"

#include <QString>

#include <cstdint>
#include <functional>

class Canvas;
class Dialogs;
class PaintBox;

class MixFunctions {
public:
    MixFunctions(Dialogs& dialogs, PaintBox* balanceBox, PaintBox* compressionBox);
    MixFunctions(const MixFunctions&) = delete;
    MixFunctions& operator=(const MixFunctions&) = delete;

    const Block& Balance() const { return m_Balance; }
    const Block& Compression() const { return m_Compression; }
    bool Changed() const { return m_bChanged; }
    std::uint64_t Version() const { return m_iVersion; }
    // A morph of the functions at version has been shown.
    void MarkMorphed(std::uint64_t version);
    // Ends a stroke under way, so that a morph reads the functions as they are.
    void EndStrokes();

    // True when fileName was loaded into both functions.
    bool Load(const QString& fileName);
    void Save(const QString& fileName);

    std::function<void()> StrokeFinished;

private:
    void Connect(PaintBox* box, CurveEditor& editor, Block& function, const char* title);
    void Paint(Canvas& canvas, const Block& function, const CurveEditor& editor,
               const PaintBox* box, const char* title) const;
    void WasChanged();

    Dialogs& m_Dialogs;
    PaintBox* m_pBalanceBox;
    PaintBox* m_pCompressionBox;
    Block m_Balance;
    Block m_Compression;
    CurveEditor m_BalanceEditor;
    CurveEditor m_CompressionEditor;
    bool m_bChanged = true;
    bool m_bStrokeChanged = false;
    std::uint64_t m_iVersion = 0;
};
