// QtDialogs: the program's Dialogs, as Qt file dialogs, message boxes and
// the two forms of its own (the channel chooser and the About box).
//
// Attach gives it the main window: the dialogs are then owned by it and
// centred on it, and the two forms are created. Open and save dialogs start
// in the folder of the last file chosen. UI thread only.
#pragma once

#include "ui/Dialogs.h"

#include <QPointer>

class QWidget;
class TAboutForm;
class TChannelForm;

class QtDialogs : public Dialogs {
public:
    // Creates TChannelForm and TAboutForm as children of owner.
    void Attach(QWidget* owner);

    std::optional<QString> OpenFile(const FileDialogSettings& settings) override;
    std::optional<QString> SaveFile(const FileDialogSettings& settings) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text, const QString& title) override;
    void ShowFailure(const QString& text, const QString& title, const QString& detail) override;
    bool AskYesNo(const QString& text, const QString& title) override;
    void ChooseChannel(const QString& fileName, std::int32_t* pChannel) override;
    void ShowAbout() override;
    void OpenUrl(const QUrl& url) override;

private:
    std::optional<QString> RunFileDialog(const FileDialogSettings& settings, bool save);

    QPointer<QWidget> m_pOwner;
    QPointer<TChannelForm> m_pChannelForm;
    QPointer<TAboutForm> m_pAboutForm;
    QString m_LastFolder;
};
