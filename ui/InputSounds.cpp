#include "ui/InputSounds.h"

#include "audio/SoundSamples.h"
#include "kelvane/Version.h"
#include "plot/MinMaxPyramid.h"
#include "ui/Dialogs.h"
#include "ui/Form1Widgets.h"
#include "ui/MixFunctions.h"
#include "ui/NumberFormat.h"
#include "ui/SignalImage.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/TimeNavigator.h"
#include "ui/UserSettings.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTabWidget>

#include <utility>

namespace {

constexpr char kBearerTitle[] = "Choose bearer sound";
constexpr char kModulationTitle[] = "Choose modulation sound";

} // namespace

InputSounds::InputSounds(Form1Widgets& widgets, Dialogs& dialogs, WindowPages& pages,
                         TimeNavigator& navigator, MixFunctions& mix)
    : w(widgets), m_Dialogs(dialogs), m_Pages(pages), m_Navigator(navigator), m_Mix(mix) {}

std::optional<InputSounds::Read> InputSounds::ReadFile(const QString& fileName,
                                                       std::int32_t channel) {
    ::Result<InputSound> loaded =
        ReadInputSound(fileName, channel, w.StereoResult1->isChecked(), m_Dialogs);
    if (!loaded) {
        // Nothing to show for a channel list closed without a choice.
        ShowFileError(m_Dialogs, loaded.error());
        return std::nullopt;
    }
    InputSound& input = loaded.value();
    if (!input.notice.isEmpty()) {
        m_Dialogs.ShowMessage(input.notice);
    }
    // The channel read, so that a session reads the same one again.
    const SessionSound file{AbsoluteFilePath(fileName), input.channel};
    return Read{std::move(input), file};
}

bool InputSounds::Load(Sound sound, std::optional<QString> fileName) {
    if (!fileName) {
        w.OpenDialog1.title = sound == Sound::Bearer ? kBearerTitle : kModulationTitle;
        fileName = m_Dialogs.OpenFile(w.OpenDialog1);
    }
    // The sound and picture there are stay until a new sound has been read:
    // a file that fails to load (or a cancelled question) loses nothing.
    std::optional<Read> read = fileName ? ReadFile(*fileName, -1) : std::nullopt;
    if (!read) {
        const bool none = (sound == Sound::Bearer ? m_pBearer : m_pModulation) == nullptr;
        if (fileName && none) {
            m_Pages.ImageOf(sound)->ShowNoSignal();
        }
        ShowStatus(sound);
        return false;
    }
    Install(sound, std::move(*read));
    return true;
}

std::optional<InputSounds::Read> InputSounds::FindSessionSound(const SessionSound& sound,
                                                               const QString& what) {
    QString path = sound.path;
    // A sound that moved is asked for; cancelling opens nothing. Anything
    // else there (a folder, a FIFO) is the loader's to refuse.
    while (!QFileInfo::exists(path)) {
        FileDialogSettings find = w.OpenDialog1;
        find.title = QString("Where is the %1 %2?").arg(what, QFileInfo(sound.path).fileName());
        const std::optional<QString> answer = m_Dialogs.OpenFile(find);
        if (!answer) {
            return std::nullopt;
        }
        path = *answer;
    }
    return ReadFile(path, sound.channel);
}

void InputSounds::Install(Sound sound, Read read) {
    const bool bearer = sound == Sound::Bearer;
    std::shared_ptr<const Block> block = read.sound.used;
    m_Pages.ImageOf(sound)->ShowBlock(block.get(), bearer ? "Bearer" : "Modulation",
                                      std::make_shared<const MinMaxPyramid>(*block));
    if (bearer) {
        m_pBearer = block;
        m_BearerChannels = std::move(read.sound);
        m_BearerFile = read.file;
        w.InputPageControl->setCurrentWidget(w.BearerTabSheet);
        // The time line is the bearer's; the curves draw against it.
        m_Navigator.SetTimeline(m_pBearer->GetSize() * m_pBearer->Delta(), m_pBearer->GetSize());
        m_Mix.SetBackdrop(m_pBearer, w.Image1->ShownPyramidShared());
    } else {
        m_pModulation = block;
        m_ModulationChannels = std::move(read.sound);
        m_ModulationFile = read.file;
        const std::int32_t n2 = WindowPages::BlockSize(w.Size2ComboBox);
        m_dModulationLevel = AnalyzeModulation(*m_pModulation, n2);
        const InputSound& pair = m_ModulationChannels;
        m_dOtherModulationLevel =
            pair.Stereo() ? AnalyzeModulation(pair.used == pair.left ? *pair.right : *pair.left, n2)
                          : 0.0;
        w.InputPageControl->setCurrentWidget(w.TuneTabSheet);
    }
    ++m_iVersion;
    UserSettings::AddRecentFile({bearer ? "bearer" : "modulation", read.file.path});
    ShowStatus(sound);
    ShowRates();
    if (Installed) {
        Installed(sound);
    }
}

void InputSounds::ShowStatus(Sound sound) {
    const bool bearer = sound == Sound::Bearer;
    const QString kind = bearer ? "Bearer" : "Modulation";
    const Block* block = (bearer ? m_pBearer : m_pModulation).get();
    QString text = kind + ": not loaded";
    if (block != nullptr) {
        const double seconds = block->Delta() * block->GetSize();
        text = kind + ": " + FloatToStrF(seconds, 6, 3, QLocale::system()) + " s";
    }
    w.StatusBar1->SetPanelText(bearer ? 0 : 1, text);
}

void InputSounds::ShowRates() {
    const std::int32_t bearer = m_pBearer ? SoundRate(*m_pBearer) : 0;
    const std::int32_t modulation = m_pModulation ? SoundRate(*m_pModulation) : 0;
    const bool differ = bearer != 0 && modulation != 0 && bearer != modulation;
    w.RateNote->setText(
        differ ? QString("Rates differ: bearer %1 Hz, modulation %2 Hz").arg(bearer).arg(modulation)
               : QString());
    w.RateNote->setVisible(differ);
}

std::optional<SessionSound> InputSounds::File(Sound sound) const {
    if (sound == Sound::Bearer) {
        return m_pBearer ? m_BearerFile : std::nullopt;
    }
    return m_pModulation ? m_ModulationFile : std::nullopt;
}

QString InputSounds::Caption() const {
    QStringList names;
    for (const auto& [sound, role] :
         {std::pair{Sound::Bearer, "Bearer"}, std::pair{Sound::Modulation, "Modulation"}}) {
        if (const std::optional<SessionSound> file = File(sound)) {
            names << QString("%1 %2").arg(role, file->path.section('/', -1));
        }
    }
    const QString program = "Kelvane " KELVANE_VERSION;
    return names.isEmpty() ? program : names.join(", ") + " \u2014 " + program;
}

bool InputSounds::MorphsStereo() const {
    return w.StereoResult1->isChecked() && m_BearerChannels.Stereo();
}

bool InputSounds::ModulationRefused(const MorphSettings& settings) const {
    // A block size raised since the load can exceed the modulation; the
    // engine must not read past it, and the level no longer tells. A stereo
    // morph with both modulation channels needs one of them to vary.
    const bool bothChannels = MorphsStereo() && m_ModulationChannels.Stereo();
    const bool empty =
        m_dModulationLevel == 0.0 && (!bothChannels || m_dOtherModulationLevel == 0.0);
    return empty || m_pModulation->GetSize() < settings.modulationBlock;
}

MorphJob::Inputs InputSounds::Inputs(std::shared_ptr<const Block> balance,
                                     std::shared_ptr<const Block> compression,
                                     const MorphSettings& settings) const {
    MorphJob::Inputs inputs{m_pBearer, m_pModulation, std::move(balance), std::move(compression),
                            settings};
    if (MorphsStereo()) {
        inputs.bearer = m_BearerChannels.left;
        inputs.bearerRight = m_BearerChannels.right;
        if (m_ModulationChannels.Stereo()) {
            inputs.modulation = m_ModulationChannels.left;
            inputs.modulationRight = m_ModulationChannels.right;
        }
    }
    return inputs;
}
