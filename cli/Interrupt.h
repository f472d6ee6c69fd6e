// The signals that end a command: SIGINT (Ctrl+C), SIGTERM and SIGHUP are
// handled alike by every verb of kelvane-cli and by kelvane-play. The
// process ends with 128 + the signal's number (130, 143, 129) and one line
// on stderr, and what it was writing is not left behind: the temporary file
// of a write in progress is removed, so the old file stays as it was.
//
// By default a signal ends the process at once (from the handler, after the
// removal). While an InterruptWatch lives, it only sets a flag that the verb
// polls (the morph's progress callback, the player's event loop), so that
// the verb can stop cleanly; if the watch ends with a signal unanswered,
// the process ends then. A signal ignored on entry (nohup, a background job
// of a script) stays ignored. SIGXFSZ is ignored, so that a file-size limit
// fails the write with its reason instead of killing the process. SIGPIPE
// keeps its default: a closed stdout ends the process quietly.
//
// Main thread; one watch at a time.
#pragma once

// Installs the handlers; called first by main(). writesFiles: whether the
// program writes files at all, which the line on a signal then mentions.
void HandleEndingSignals(bool writesFiles = true);

// Noted once a verb has written its file, so that a later signal does not
// say that nothing was written.
void NoteWritten();

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Whether one of the signals arrived since the watch began.
    bool Interrupted() const;
    // The exit code the signal asks for (128 + its number); once asked, the
    // watch's end leaves the verb to return it.
    int Answer() const;
};
