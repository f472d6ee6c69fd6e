// Loading a sound file of any format the program reads: the front door of
// the audio library.
//
// 8- and 16-bit PCM WAV files go through our own WAV reader (WaveReader.h),
// which defines how they load, their channel question and their mends; every
// other file through libsndfile (SndfileReader.h). What the load is asked
// for, the question that decides a channel and the refusals every format
// shares are in SoundRequest.h. The channels kept:
//  - a two-channel file: the one the request's question chooses (opening
//    with the remembered channel, as the WAV reader has always asked), or
//    both when the request says so;
//  - a file with more channels: the one the question named beforehand or
//    chooses from a list; our reader's 8-bit files with 3 or 4 channels give
//    their first channel without a question, as they always did;
//  - request.channel >= 0 names the channel and asks nothing.
// Failures are FileErrors whose text says what the file is and why it is
// refused ("x.wav is a 12-channel 32-bit float WAV: choose a channel",
// "x.txt is not a sound file"); a channel list the user closed without a
// choice gives an error with empty text and osError ECANCELED.
//
// Loads run on one thread at a time: libsndfile's error text is shared.
#pragma once

#include "audio/Sound.h"
#include "audio/SoundRequest.h"
#include "audio/WaveSource.h"
#include "system/FileError.h"

#include <string>
#include <vector>

Result<LoadedSound> LoadSound(const std::string& fileName, const SoundRequest& request = {});
// The same from any source; fileName is what the messages name.
Result<LoadedSound> LoadSoundFrom(WaveSource& source, const std::string& fileName,
                                  const SoundRequest& request);

// What a load of the file would give, without keeping its samples or
// asking anything: the file as its reader sees it, with frames the frames a
// load reads, or the error a load would give (a channel question aside).
// Files of integer samples stored as they are are judged from their
// headers; compressed files and floats are decoded through, since only that
// tells what they hold (where a compressed file ends, whether a float is a
// number: in any channel, since no channel is chosen here, where a load
// refuses only a channel it keeps). notice, when given, receives the load's
// note ("x.flac is cut short after 1.2 s: ..."), empty for none.
Result<SoundInfo> InspectSound(const std::string& fileName, std::string* notice = nullptr);
Result<SoundInfo> InspectSoundFrom(WaveSource& source, const std::string& fileName,
                                   std::string* notice = nullptr);

// The file name extensions of the sound files the program reads, lower
// case without the dot ("wav", "flac", ...), and whether a name has one of
// them (in any case): for file dialogs and drops.
const std::vector<std::string>& SoundFileExtensions();
bool IsSoundFileName(const std::string& fileName);
