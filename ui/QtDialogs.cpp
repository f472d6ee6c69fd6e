#include "ui/QtDialogs.h"

#include "ui/AboutForm.h"
#include "ui/ChannelForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void QtDialogs::Attach(QWidget* owner) {
    m_pOwner = owner;
    m_pChannelForm = new TChannelForm(owner);
    m_pAboutForm = new TAboutForm([this](const QUrl& url) { OpenUrl(url); }, owner);
}

std::optional<QString> QtDialogs::RunFileDialog(const FileDialogSettings& settings, bool save) {
    QFileDialog dialog(m_pOwner, settings.title, m_LastFolder, settings.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save || !settings.fileMustExist ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    if (!settings.initialName.isEmpty()) {
        dialog.selectFile(settings.initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString fileName = dialog.selectedFiles().constFirst();
    m_LastFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

std::optional<QString> QtDialogs::OpenFile(const FileDialogSettings& settings) {
    return RunFileDialog(settings, false);
}

std::optional<QString> QtDialogs::SaveFile(const FileDialogSettings& settings) {
    return RunFileDialog(settings, true);
}

void QtDialogs::ShowMessage(const QString& text) {
    ShowError(text, QApplication::applicationDisplayName());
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
    return QMessageBox::question(m_pOwner, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtDialogs::ChooseChannel(const QString& fileName, std::int32_t* pChannel) {
    if (m_pChannelForm) {
        m_pChannelForm->ChooseChannel(fileName, pChannel);
    }
}

void QtDialogs::ShowAbout() {
    if (m_pAboutForm) {
        m_pAboutForm->exec();
    }
}

void QtDialogs::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}
