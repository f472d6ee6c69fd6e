#include "ui/SessionCommands.h"

#include "morph/Morph.h"
#include "ui/Dialogs.h"
#include "ui/EditHistory.h"
#include "ui/Form1Widgets.h"
#include "ui/InputSounds.h"
#include "ui/MixFunctions.h"
#include "ui/StatusPanels.h"
#include "ui/TimeNavigator.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QUrl>

#include <utility>

SessionCommands::SessionCommands(Form1Widgets& widgets, Dialogs& dialogs, InputSounds& inputs,
                                 MixFunctions& mix, TimeNavigator& navigator, EditHistory& history,
                                 QObject* parent)
    : QObject(parent), w(widgets), m_Dialogs(dialogs), m_Inputs(inputs), m_Mix(mix),
      m_Navigator(navigator), m_History(history) {
    connect(w.RecentFiles1, &QMenu::aboutToShow, this, &SessionCommands::FillRecentFiles);
}

Session SessionCommands::Current() const {
    Session session;
    session.bearer = m_Inputs.File(InputSounds::Sound::Bearer);
    session.modulation = m_Inputs.File(InputSounds::Sound::Modulation);
    session.bearerBlockSize = WindowPages::BlockSize(w.Size1ComboBox);
    session.modulationBlockSize = WindowPages::BlockSize(w.Size2ComboBox);
    const MixFunctions::Values values = m_Mix.CurrentValues();
    session.balance = values.balance;
    session.compression = values.compression;
    const TimeSpan& span = m_Navigator.Span();
    session.view = {span.first,
                    span.last,
                    w.Spectrogram1->isChecked(),
                    w.TimeAxis1->isChecked(),
                    w.BearerBehind1->isChecked(),
                    w.LogFrequency1->isChecked()};
    session.autoMorph = w.AutoMorph1->isChecked();
    session.stereoResult = w.StereoResult1->isChecked();
    session.frequencyTruePlacement = w.FrequencyTrue1->isChecked();
    session.result = HasResult && HasResult();
    return session;
}

bool SessionCommands::Save() {
    const std::optional<QString> fileName = m_Dialogs.SaveFile(w.SessionSaveDialog);
    if (!fileName) {
        return false;
    }
    if (const ::Result<void> saved = SaveSessionFile(*fileName, Current()); !saved) {
        ShowFileError(m_Dialogs, saved.error());
        return false;
    }
    UserSettings::AddRecentFile({"session", AbsoluteFilePath(*fileName)});
    w.StatusBar1->ShowSaved(*fileName, "session");
    if (Saved) {
        Saved();
    }
    return true;
}

void SessionCommands::AskAndOpen() {
    if (const std::optional<QString> fileName = m_Dialogs.OpenFile(w.SessionOpenDialog)) {
        Open(*fileName);
    }
}

bool SessionCommands::Open(const QString& fileName) {
    if (Busy && Busy()) {
        return false;
    }
    ::Result<Session> loaded = LoadSessionFile(fileName);
    if (!loaded) {
        ShowFileError(m_Dialogs, loaded.error());
        return false;
    }
    const Session& session = loaded.value();
    // Everything is read first: a sound that cannot be found or read
    // leaves the window as it was.
    std::optional<InputSounds::Read> bearer;
    std::optional<InputSounds::Read> modulation;
    if (session.bearer && !(bearer = m_Inputs.FindSessionSound(*session.bearer, "bearer"))) {
        return false;
    }
    if (session.modulation &&
        !(modulation = m_Inputs.FindSessionSound(*session.modulation, "modulation"))) {
        return false;
    }
    if (Replacing) {
        Replacing();
    }
    w.Size1ComboBox->setCurrentText(QString::number(session.bearerBlockSize));
    w.Size2ComboBox->setCurrentText(QString::number(session.modulationBlockSize));
    if (bearer) {
        m_Inputs.Install(InputSounds::Sound::Bearer, std::move(*bearer));
    }
    if (modulation) {
        m_Inputs.Install(InputSounds::Sound::Modulation, std::move(*modulation));
    }
    m_Mix.SetValues({session.balance, session.compression});
    const SessionView& view = session.view;
    (view.spectrogram ? w.Spectrogram1 : w.Waveform1)->setChecked(true);
    w.TimeAxis1->setChecked(view.timeAxis);
    w.BearerBehind1->setChecked(view.bearerBehindCurves);
    w.LogFrequency1->setChecked(view.logarithmicFrequencies);
    m_Navigator.SetSpan(TimeSpan{view.first, view.last});
    {
        // Set quietly: Opened starts what they start.
        const QSignalBlocker autoMorph(w.AutoMorph1);
        const QSignalBlocker stereo(w.StereoResult1);
        const QSignalBlocker placement(w.FrequencyTrue1);
        w.AutoMorph1->setChecked(session.autoMorph);
        w.StereoResult1->setChecked(session.stereoResult);
        w.FrequencyTrue1->setChecked(session.frequencyTruePlacement);
    }
    // A session is a new start: its steps are not the earlier work's.
    m_History.Clear();
    UserSettings::AddRecentFile({"session", AbsoluteFilePath(fileName)});
    if (Opened) {
        Opened(session);
    }
    return true;
}

std::optional<QString> SessionCommands::Dropped(const QMimeData* data) {
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && IsSessionFileName(url.toLocalFile())) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

void SessionCommands::FillRecentFiles() {
    w.RecentFiles1->clear();
    const QList<RecentFile> files = UserSettings::RecentFiles();
    if (files.isEmpty()) {
        w.RecentFiles1->addAction("(none)")->setEnabled(false);
        return;
    }
    int number = 0;
    for (const RecentFile& file : files) {
        const QString kind = file.kind == "bearer"       ? "Bearer"
                             : file.kind == "modulation" ? "Modulation"
                             : file.kind == "mix"        ? "Mix"
                                                         : "Session";
        QAction* action = w.RecentFiles1->addAction(
            QString("&%1 %2: %3").arg(++number % 10).arg(kind, QFileInfo(file.path).fileName()));
        action->setToolTip(file.path);
        action->setStatusTip(file.path);
        connect(action, &QAction::triggered, this, [this, file] {
            if (file.kind == "session") {
                Open(file.path);
            } else if (OpenRecentFile) {
                OpenRecentFile(file);
            }
        });
    }
}
