/*
 * Wraps the audio loader for the window, turning its extensions into a dialog filter and its
 * SoundFile into an InputSound.
 */
#include "ui/SoundLoading.h"

#include "audio/SoundBlock.h"
#include "audio/SoundLoader.h"

#include <QFile>
#include <QStringList>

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

Result<InputSound> ReadInputSound(const QString& fileName, std::int32_t channel,
                                  bool stereoResult) {
    SoundRequest request;
    request.channel = channel;
    // Both channels are requested even for a mono morph; stereoResult only decides whether the
    // user is asked to pick one.
    request.bothOfStereo = true;
    request.askWithBoth = !stereoResult;
    Result<SoundFile> loaded = LoadSoundFile(QFile::encodeName(fileName).toStdString(), request);
    if (!loaded) {
        return loaded.error();
    }
    SoundFile& file = loaded.value();
    InputSound input;
    input.used = std::move(file.block);
    input.channel = file.channel;
    input.notice = QString::fromStdString(file.notice);
    // used is shared with one side, not copied: for channel 1, left is the other Block and right
    // is used. Without a second channel both sides stay null, which Stereo() relies on.
    if (file.other) {
        std::shared_ptr<const Block> other = std::move(file.other);
        input.left = file.channel == 0 ? input.used : other;
        input.right = file.channel == 0 ? other : input.used;
    }
    return input;
}
