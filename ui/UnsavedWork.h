// UnsavedWork: what closing the window would lose, for the close question.
//
// The curves count as saved while they hold the values they had when they
// were last loaded or saved (a .mix file, a session; at start the flat
// curves), so that undoing back to those values is saved again. A result
// counts as saved when it was written to a file, made again from a session
// that was opened, or shown when a session was saved that makes it again
// (one morphed from the curves and sounds the session holds). A value type
// apart from the result it follows; UI thread only.
#pragma once

#include "ui/MixFunctions.h"

#include <QString>
#include <QStringList>

#include <memory>

class Block;

class UnsavedWork {
public:
    explicit UnsavedWork(MixFunctions::Values saved) : m_SavedCurves(std::move(saved)) {}

    void CurvesSaved(MixFunctions::Values values) { m_SavedCurves = std::move(values); }
    void ResultSaved(const std::shared_ptr<const Block>& result) { m_SavedResult = result; }

    // What is not saved, one line each ("the Balance curve", "the result");
    // empty when nothing is.
    QStringList Unsaved(const MixFunctions::Values& curves,
                        const std::shared_ptr<const Block>& result) const;

private:
    MixFunctions::Values m_SavedCurves;
    // Expired when that result is gone: a new one at its address is not it.
    std::weak_ptr<const Block> m_SavedResult;
};

// The close question's text for what is not saved.
QString UnsavedQuestion(const QStringList& unsaved);
