#include "ui/UnsavedWork.h"

#include "ui/Application.h"

QStringList UnsavedWork::Unsaved(const MixFunctions::Values& curves,
                                 std::uint64_t resultVersion) const {
    const bool balance = curves.balance != m_SavedCurves.balance;
    const bool compression = curves.compression != m_SavedCurves.compression;
    QStringList lines;
    if (balance && compression) {
        lines << "the Balance and Compression curves, changed since they were last loaded or saved";
    } else if (balance || compression) {
        lines << QString("the %1 curve, changed since it was last loaded or saved")
                     .arg(balance ? "Balance" : "Compression");
    }
    if (resultVersion != 0 && resultVersion != m_iSavedResult) {
        lines << "the morphed result, not saved since it was made";
    }
    return lines;
}

QString UnsavedQuestion(const QStringList& unsaved) {
    QString text = "Closing Kelvane now loses what is not saved:\n";
    for (const QString& line : unsaved) {
        text += "\n\u2022 " + line;
    }
    return text + "\n\nSave a session first?";
}

bool UnsavedWork::MayClose(Dialogs& dialogs, const MixFunctions::Values& curves,
                           std::uint64_t resultVersion,
                           const std::function<bool()>& saveSession) const {
    const QStringList unsaved = Unsaved(curves, resultVersion);
    if (unsaved.isEmpty()) {
        return dialogs.AskYesNo("Are you sure you want to close the program?", kApplicationTitle);
    }
    switch (dialogs.AskUnsaved(UnsavedQuestion(unsaved), kApplicationTitle)) {
    case Dialogs::UnsavedAnswer::SaveSession:
        return saveSession();
    case Dialogs::UnsavedAnswer::Discard:
        return true;
    case Dialogs::UnsavedAnswer::Cancel:
        break;
    }
    return false;
}
