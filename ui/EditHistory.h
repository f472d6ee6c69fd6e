// EditHistory: undo and redo of the user's edits, on Qt's undo framework.
//
// Every change of the mix functions (a stroke, a loaded .mix file, a tool)
// becomes one named command holding the part of each function it changed,
// before and after (the whole function when its number of points changed),
// so that undo and redo give the exact values back and a short stroke on a
// fine curve keeps little; every change
// of a block-size box becomes one command holding the two choices. The
// stack keeps kUndoLimit steps. Undoing or redoing a change of the
// functions calls CurvesRestored (the window morphs again when Auto Morph
// is on); a block-size box emits its own change signal as the user's
// choice does. Every change the mix functions report (their Edited) is
// recorded. UI thread only; lives as long as the window.
#pragma once

#include "ui/MixFunctions.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>

class QComboBox;
struct Form1Widgets;

class EditHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 1000;

    explicit EditHistory(MixFunctions& mix, QObject* parent = nullptr);

    QUndoStack& Stack() { return m_Stack; }
    // The Edit menu: Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z, Ctrl+Y), named
    // after the step they take, and the block-size boxes' choices as steps.
    void BuildEditMenu(Form1Widgets& widgets);
    // The functions were changed by name; before: their values until then.
    void CurvesEdited(const QString& name, MixFunctions::Values before);
    // Records the user's choices in box as commands called name.
    void WatchBlockSize(QComboBox* box, const QString& name);
    // Forgets every step (a session replaces everything).
    void Clear() { m_Stack.clear(); }

    std::function<void()> CurvesRestored;

private:
    friend class CurvesCommand;
    friend class BlockSizeCommand;
    void Restore(const CurvePart& balance, const CurvePart& compression);

    MixFunctions& m_Mix;
    QUndoStack m_Stack;
    // A command is putting a choice back: not a new step.
    bool m_bApplying = false;
};
