// QtDialogs: the program's Dialogs, as Qt file dialogs, message boxes and
// the forms of its own (the channel chooser, its list for files with more
// channels, and the About box).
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
class TChannelListForm;

class QtDialogs : public Dialogs {
public:
    // Creates TChannelForm, TChannelListForm and TAboutForm as children of
    // owner.
    void Attach(QWidget* owner);

    std::optional<QString> OpenFile(const FileDialogSettings& settings) override;
    std::optional<QString> SaveFile(const FileDialogSettings& settings) override;
    std::optional<FileChoice> SaveFileAs(const FileDialogSettings& settings) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text, const QString& title) override;
    void ShowFailure(const QString& text, const QString& title, const QString& detail) override;
    bool AskYesNo(const QString& text, const QString& title) override;
    UnsavedAnswer AskUnsaved(const QString& text, const QString& title) override;
    void ChooseChannel(const QString& fileName, std::int32_t* pChannel) override;
    std::optional<std::int32_t> ChooseChannelAmong(const QString& fileName, const QString& kind,
                                                   std::int32_t channels) override;
    void ShowAbout() override;
    std::optional<double> AskNumber(const QString& title, const QString& label, double value,
                                    double min, double max, int decimals) override;
    void OpenUrl(const QUrl& url) override;
    void ShowHelp(const QString& page) override;

private:
    std::optional<FileChoice> RunFileDialog(const FileDialogSettings& settings, bool save);

    QPointer<QWidget> m_pOwner;
    QPointer<TChannelForm> m_pChannelForm;
    QPointer<TChannelListForm> m_pChannelListForm;
    QPointer<TAboutForm> m_pAboutForm;
    QString m_LastFolder;
};
