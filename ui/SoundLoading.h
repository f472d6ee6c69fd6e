// SoundLoading: how the window reads its bearer and modulation: which files
// the open dialog offers and the pages take when dropped, and the read.
//
// Every sound file the program reads is offered ("Sound files", beside the
// WAV-only filter and all files) and taken when dropped. A two-channel file
// keeps both channels, so that Morph > Stereo Result can use them whenever
// it is switched on; the channel question still picks the channel of a
// mono morph, except while Stereo Result is on, when the remembered channel
// (ChannelToUse) is taken unasked. A file with more channels is asked for
// one from a list. The questions go to the window's Dialogs: the channel
// chooser for two channels, the list for more. The Blocks are as the window
// has always held them: one channel, mean removed, 1 / rate apart. UI
// thread only, like the readers.
#pragma once

#include "audio/SoundRequest.h"
#include "block/Block.h"
#include "system/FileError.h"

#include <QString>

#include <cstdint>
#include <memory>

class Dialogs;

// The channel of the last load (0 left/first, 1 right), remembered for the
// whole process: the channel chooser opens with it.
extern std::int32_t ChannelToUse;

// A loaded input: the channel of a mono morph and, for a two-channel file,
// both channels in file order.
struct InputSound {
    std::shared_ptr<const Block> used;
    std::int32_t channel = 0;                 // used's channel in the file (0 first)
    std::shared_ptr<const Block> left, right; // null unless the file has two
    // A cut-short file's notice, to be shown; empty for a whole file.
    QString notice;

    bool Stereo() const { return right != nullptr; }
};

// The open dialog's filter list: sound files, WAV files, all files.
QString SoundOpenFilter();
// Whether a dropped file is a sound file the program reads (by its name).
bool IsDroppableSound(const QString& fileName);
// The channel question as the window asks it, through dialogs (which must
// outlive the loads that ask), remembering the answer in ChannelToUse.
ChannelQuestion WindowChannelQuestion(Dialogs& dialogs);
// Reads fileName as above; channel >= 0 names the channel of a mono morph
// (a session's), -1 lets it be decided, asking through dialogs.
Result<InputSound> ReadInputSound(const QString& fileName, std::int32_t channel, bool stereoResult,
                                  Dialogs& dialogs);
