// UnsavedWork: what closing the window would lose, for the close question.
//
// The curves count as saved while they hold the values they had when they
// were last loaded or saved (a .mix file, a session; at start the flat
// curves), so that undoing back to those values is saved again. A result
// counts as saved when it was written to a file, made again from a session
// that was opened, or shown when a session was saved that makes it again
// (one morphed from the curves and sounds the session holds). Results are
// told apart by the window's count of them (MorphCommands::ResultVersion),
// as one result is updated in place. A value type; UI thread only.
#pragma once

#include "ui/Dialogs.h"
#include "ui/MixFunctions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class UnsavedWork {
public:
    explicit UnsavedWork(MixFunctions::Values saved) : m_SavedCurves(std::move(saved)) {}

    void CurvesSaved(MixFunctions::Values values) { m_SavedCurves = std::move(values); }
    void ResultSaved(std::uint64_t resultVersion) { m_iSavedResult = resultVersion; }

    // What is not saved, one line each ("the Balance curve", "the result");
    // empty when nothing is. resultVersion: the result shown, 0 for none.
    QStringList Unsaved(const MixFunctions::Values& curves, std::uint64_t resultVersion) const;

    // The close question: with nothing unsaved the program's Yes/No
    // question; otherwise what is unsaved, with Save Session... (closing
    // only when saveSession saved it), Discard and Cancel. True: close.
    bool MayClose(Dialogs& dialogs, const MixFunctions::Values& curves, std::uint64_t resultVersion,
                  const std::function<bool()>& saveSession) const;

private:
    MixFunctions::Values m_SavedCurves;
    std::uint64_t m_iSavedResult = 0;
};

// The close question's text for what is not saved.
QString UnsavedQuestion(const QStringList& unsaved);
