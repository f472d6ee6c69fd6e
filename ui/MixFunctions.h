// MixFunctions: the two mix functions of the window, Balance and
// Compression, with their editors, their pictures and their .mix files.
//
// Both start flat at 3 on kMixSize values, drawn between 1 and 5; a press
// and drag of the left mouse button draws into the function under it. The
// boxes show the part of the length the window's time view shows, with the
// bearer's waveform faintly behind the curves when one is given.
//
// A curve's points follow the bearer: the first stroke or tool on a curve
// of fewer points than the bearer needs (SetResolution: one per frame at
// the bearer's block size) makes it that fine first (ResampleCurve, so the
// morph reads the same values as before), within the same step, so that
// a stroke at any zoom sets values where it is drawn and undo gives the
// coarser curve back. A .mix file holds kMixSize points: loading one gives
// those, saving a finer curve stores it resampled (Save says so).
//
// Tools: Shift+click draws a straight line from the last point written to
// the pointer; Ctrl while drawing snaps the values to 0.1; the boxes'
// context menu resets a curve to its start value 3, sets a value over the
// whole curve or the part shown, and smooths either (over about the same
// share of what it smooths at any number of points). Every tool is one
// step for Edited.
// Changed() holds from any change (a stroke, a loaded file) until a morph
// of the functions as they are now (MarkMorphed with the Version() that
// morph started at); Version counts the changes. A finished stroke that
// changed its function calls Edited (with the values before it) and
// StrokeFinished; a loaded file calls Edited. Load and Save show what went
// wrong in boxes titled "Error"; a file that is no use leaves both
// functions as they were. UI thread only.
#pragma once

#include "block/Block.h"
#include "block/CurveTools.h"
#include "ui/CurveEditor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Canvas;
class Dialogs;
class MinMaxPyramid;
class QMenu;
class PaintBox;

class MixFunctions {
public:
    enum class Curve { Balance, Compression };

    // The values of both functions, for undo and sessions.
    struct Values {
        std::vector<double> balance;
        std::vector<double> compression;
        bool operator==(const Values&) const = default;
    };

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

    // The points a curve gets at its next stroke or tool when it has fewer
    // (CurvePointsFor the bearer); kMixSize at start.
    void SetResolution(std::int32_t points);
    std::int32_t Resolution() const { return m_iPoints; }

    // True when fileName was loaded into both functions.
    bool Load(const QString& fileName);
    // What was written: the functions as the file holds them (kMixSize
    // points each, resampled when finer), or none when the file could not
    // be written, which was shown.
    struct Saved {
        Values values;
        // What was resampled: "" (nothing), "the Balance curve", "the
        // Compression curve" or "the curves".
        QString resampled;
        // For the status bar: "mix file", or what was resampled.
        QString What() const;
    };
    std::optional<Saved> Save(const QString& fileName);

    // The part of the length the boxes show (fractions; 0 ... 1 at start).
    void SetTimeView(double first, double last);
    // The sound drawn faintly behind both curves (none: null), and whether
    // it is shown.
    void SetBackdrop(std::shared_ptr<const Block> sound,
                     std::shared_ptr<const MinMaxPyramid> pyramid);
    void SetBackdropShown(bool shown);
    bool BackdropShown() const { return m_bBackdropShown; }
    // The curve tools, each one step for Edited; inView: only the indices
    // the boxes show, else the whole curve.
    void Reset(Curve curve);
    void SetValue(Curve curve, double value, bool inView);
    void Smooth(Curve curve, bool inView);
    // Asks for the value through the dialogs, then sets it.
    void AskAndSetValue(Curve curve, bool inView);
    // The context menu of box (made once, owned by box): Reset to 3, Set Value...,
    // Set Value in View..., Smooth, Smooth in View.
    QMenu* ContextMenu(PaintBox* box);
    // The indices of curve the boxes show.
    std::pair<std::int32_t, std::int32_t> VisibleIndices(Curve curve) const;

    // The editor of a box (for the pointer's readout).
    const CurveEditor& EditorOf(const PaintBox* box) const;

    Values CurrentValues() const;
    // Puts values (at least one each) into the functions: a change like any
    // other.
    void SetValues(const Values& values);
    // Puts parts of values into the functions (undo and redo).
    void PutParts(const CurvePart& balance, const CurvePart& compression);

    std::function<void()> StrokeFinished;
    // name: what changed the functions ("Balance Stroke", "Load Mix Functions").
    std::function<void(const QString& name, Values before)> Edited;

private:
    void Connect(PaintBox* box, CurveEditor& editor, Block& function, const char* title);
    void Paint(Canvas& canvas, const Block& function, const CurveEditor& editor,
               const PaintBox* box, const char* title) const;
    void WasChanged();
    void Repaint();
    // The curve at the resolution, if it has fewer points (the last point's
    // index follows it).
    void Refine(Curve curve);
    // The editors' views of the time view, at their curves' points.
    void ApplyViews();
    // The indices a tool works on: the part shown or the whole curve.
    std::pair<std::int32_t, std::int32_t> ToolRange(Curve curve, bool inView) const;
    void Report(const QString& name, Values before);
    Block& FunctionOf(Curve curve) { return curve == Curve::Balance ? m_Balance : m_Compression; }
    CurveEditor& EditorOf(Curve curve) {
        return curve == Curve::Balance ? m_BalanceEditor : m_CompressionEditor;
    }
    // Applies edit to curve (made as fine as the resolution first) as one
    // step named name.
    template <typename Edit>
    void Tool(Curve curve, const QString& name, Edit edit);
    // Shift+click: a line from the editor's last point to (x, y).
    bool DrawLineTo(Curve curve, int x, int y);

    Dialogs& m_Dialogs;
    PaintBox* m_pBalanceBox;
    PaintBox* m_pCompressionBox;
    Block m_Balance;
    Block m_Compression;
    CurveEditor m_BalanceEditor;
    CurveEditor m_CompressionEditor;
    bool m_bChanged = true;
    bool m_bStrokeChanged = false;
    Values m_StrokeBefore;
    QString m_StrokeName;
    double m_dViewFirst = 0.0;
    double m_dViewLast = 1.0;
    std::shared_ptr<const Block> m_pBackdrop;
    std::shared_ptr<const MinMaxPyramid> m_pBackdropPyramid;
    bool m_bBackdropShown = true;
    std::uint64_t m_iVersion = 0;
    std::int32_t m_iPoints;
};
