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

std::optional<QString> QtDialogs::RunFileDialog(const FileDialogSpec& spec, bool save) {
    QFileDialog dialog(m_pOwner, spec.title, m_LastFolder, spec.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save || !spec.fileMustExist ? QFileDialog::AnyFile
                                                   : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.overwritePrompt);
    if (!spec.initialName.isEmpty()) {
        dialog.selectFile(spec.initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString fileName = dialog.selectedFiles().constFirst();
    m_LastFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

std::optional<QString> QtDialogs::OpenFile(const FileDialogSpec& spec) {
    return RunFileDialog(spec, false);
}

std::optional<QString> QtDialogs::SaveFile(const FileDialogSpec& spec) {
    return RunFileDialog(spec, true);
}

void QtDialogs::ShowMessage(const QString& text) {
    ShowError(text, QApplication::applicationDisplayName());
}

void QtDialogs::ShowError(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_pOwner);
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
