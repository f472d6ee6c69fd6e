// FLAC files encoded in pieces on several threads.
//
// libFLAC encodes one stream on one thread, which takes longer than the
// whole morph on eight. Here the sound is cut into pieces of whole FLAC
// blocks, a few for each thread; each thread encodes the pieces it takes
// with an encoder of its own (libFLAC, loaded the first time it is needed,
// as libsndfile is), their frames are renumbered to their place in the
// whole stream (the frame headers' numbers and both checksums), and the
// pieces are written in order after a STREAMINFO block of our own. A FLAC
// frame depends on its own block alone, so where the pieces are cut and
// which encoder makes them changes nothing: the file is the same for any
// thread count, and it decodes to the samples given.
// STREAMINFO carries no MD5 signature of the samples (all zeros, which the
// format reads as "not computed"): a signature is a pass over the whole
// sound on one thread, as long as the encoding itself.
//
// Any thread; the FrameSource is called for distinct pieces from the
// converting threads at once.
#pragma once

#include "audio/SoundWriter.h"

#include <cstdint>
#include <string>

class FileSink;

// Whether this machine's libFLAC can be used; why (when given) says what is
// missing otherwise.
bool FlacPiecesAvailable(std::string* why = nullptr);

// Writes out (1 to 8 channels, 16- or 24-bit samples, at least one frame)
// as a FLAC file onto sink; false on any failure, whose errno the sink
// keeps when the system gave one.
bool WriteFlacPieces(FileSink& sink, SampleEncoding encoding, const SoundOutput& out);
