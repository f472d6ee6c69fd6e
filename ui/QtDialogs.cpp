#include "ui/QtDialogs.h"

#include "ui/AboutForm.h"
#include "ui/Application.h"
#include "ui/ChannelForm.h"
#include "ui/ChannelListForm.h"
#include "ui/HelpWindow.h"
#include "ui/UserSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

// The owner deletes the forms as its children; the QPointers then turn null, which the methods
// below test. The About form's callback captures this object, which therefore has to outlive the
// form.
void QtDialogs::Attach(QWidget* owner) {
    m_pOwner = owner;
    m_pChannelForm = new TChannelForm(owner);
    m_pChannelListForm = new TChannelListForm(owner);
    m_pAboutForm = new TAboutForm([this](const QUrl& url) { OpenUrl(url); }, owner);
}

std::optional<FileChoice> QtDialogs::RunFileDialog(const FileDialogSettings& settings, bool save) {
    QString folder = settings.kind.isEmpty() ? QString() : UserSettings::LastFolder(settings.kind);
    if (folder.isEmpty()) {
        folder = m_LastFolder;
    }
    QFileDialog dialog(m_pOwner, settings.title, folder, settings.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save || !settings.fileMustExist ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    if (save && !settings.defaultSuffix.isEmpty()) {
        // A name typed without an extension gets the chosen filter's, as
        // "FLAC 24-bit (*.flac)" gives ".flac".
        const auto takeSuffix = [&dialog](const QString& filter) {
            const QRegularExpressionMatch m = QRegularExpression(R"(\*\.(\w+))").match(filter);
            if (m.hasMatch()) {
                dialog.setDefaultSuffix(m.captured(1));
            }
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, takeSuffix);
        if (!settings.selectedFilter.isEmpty()) {
            dialog.selectNameFilter(settings.selectedFilter);
            takeSuffix(settings.selectedFilter);
        }
    }
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    if (!settings.initialName.isEmpty()) {
        dialog.selectFile(settings.initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString fileName = dialog.selectedFiles().constFirst();
    m_LastFolder = QFileInfo(fileName).absolutePath();
    if (!settings.kind.isEmpty()) {
        UserSettings::SetLastFolder(settings.kind, m_LastFolder);
    }
    return FileChoice{fileName, dialog.selectedNameFilter()};
}

std::optional<QString> QtDialogs::OpenFile(const FileDialogSettings& settings) {
    const std::optional<FileChoice> chosen = RunFileDialog(settings, false);
    return chosen ? std::optional(chosen->fileName) : std::nullopt;
}

std::optional<QString> QtDialogs::SaveFile(const FileDialogSettings& settings) {
    const std::optional<FileChoice> chosen = RunFileDialog(settings, true);
    return chosen ? std::optional(chosen->fileName) : std::nullopt;
}

std::optional<FileChoice> QtDialogs::SaveFileAs(const FileDialogSettings& settings) {
    return RunFileDialog(settings, true);
}

void QtDialogs::ShowMessage(const QString& text) {
    ShowError(text, kApplicationTitle);
}

void QtDialogs::ShowError(const QString& text, const QString& title) {
    ShowFailure(text, title, {});
}

void QtDialogs::ShowFailure(const QString& text, const QString& title, const QString& detail) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_pOwner);
    box.setInformativeText(detail);
    box.exec();
}

bool QtDialogs::AskYesNo(const QString& text, const QString& title) {
    // Closing the box without an answer counts as No.
    return QMessageBox::question(m_pOwner, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Dialogs::UnsavedAnswer QtDialogs::AskUnsaved(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_pOwner);
    QPushButton* save = box.addButton("&Save Session...", QMessageBox::AcceptRole);
    // Named here: some desktops' "Discard" says "Close without Saving".
    QPushButton* discard = box.addButton("&Discard", QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton("&Cancel", QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return UnsavedAnswer::SaveSession;
    }
    return box.clickedButton() == discard ? UnsavedAnswer::Discard : UnsavedAnswer::Cancel;
}

void QtDialogs::ChooseChannel(const QString& fileName, std::int32_t* pChannel) {
    // Without the form, *pChannel keeps the value the caller put there.
    if (m_pChannelForm) {
        m_pChannelForm->ChooseChannel(fileName, pChannel);
    }
}

std::optional<std::int32_t>
QtDialogs::ChooseChannelAmong(const QString& fileName, const QString& kind, std::int32_t channels) {
    if (!m_pChannelListForm) {
        return std::nullopt;
    }
    return m_pChannelListForm->ChooseChannel(fileName, kind, channels);
}

void QtDialogs::ShowAbout() {
    if (m_pAboutForm) {
        m_pAboutForm->exec();
    }
}

void QtDialogs::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

std::optional<double> QtDialogs::AskNumber(const QString& title, const QString& label, double value,
                                           double min, double max, int decimals) {
    bool ok = false;
    const double number =
        QInputDialog::getDouble(m_pOwner, title, label, value, min, max, decimals, &ok);
    // ok tells a cancelled dialog from a number that was accepted unchanged, since getDouble
    // returns a number in both cases.
    return ok ? std::optional(number) : std::nullopt;
}

void QtDialogs::ShowHelp(const QString& page) {
    OpenHelpPage(page, m_pOwner);
}
