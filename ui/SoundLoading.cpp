#include "ui/SoundLoading.h"

#include "audio/SoundBlock.h"
#include "audio/SoundLoader.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <QStringList>

std::int32_t ChannelToUse = 0;

QString SoundOpenFilter() {
    QStringList patterns;
    for (const std::string& ext : SoundFileExtensions()) {
        patterns << "*." + QString::fromStdString(ext);
    }
    return "Sound files (" + patterns.join(' ') + ");;Wave files (*.wav);;All files (*)";
}

bool IsDroppableSound(const QString& fileName) {
    return IsSoundFileName(QFile::encodeName(fileName).toStdString());
}

ChannelQuestion WindowChannelQuestion(Dialogs& dialogs) {
    ChannelQuestion question;
    question.remembered = &ChannelToUse;
    question.chooseChannel = [&dialogs](const std::string& fileName, std::int32_t* pChannel) {
        dialogs.ChooseChannel(QString::fromStdString(fileName), pChannel);
    };
    question.chooseAmong = [&dialogs](const std::string& fileName, const std::string& kind,
                                      std::int32_t channels) {
        const std::optional<std::int32_t> chosen = dialogs.ChooseChannelAmong(
            QString::fromStdString(fileName), QString::fromStdString(kind), channels);
        return chosen ? *chosen : ChannelQuestion::kCancelled;
    };
    return question;
}

Result<InputSound> ReadInputSound(const QString& fileName, std::int32_t channel, bool stereoResult,
                                  Dialogs& dialogs) {
    SoundRequest request;
    request.channel = channel;
    request.bothOfStereo = true;
    request.askWithBoth = !stereoResult;
    request.question = WindowChannelQuestion(dialogs);
    Result<SoundFile> loaded = LoadSoundFile(QFile::encodeName(fileName).toStdString(), request);
    if (!loaded) {
        return loaded.error();
    }
    SoundFile& file = loaded.value();
    InputSound input;
    input.used = std::move(file.block);
    input.channel = file.channel;
    input.notice = QString::fromStdString(file.notice);
    if (file.other) {
        std::shared_ptr<const Block> other = std::move(file.other);
        input.left = file.channel == 0 ? input.used : other;
        input.right = file.channel == 0 ? other : input.used;
    }
    return input;
}
