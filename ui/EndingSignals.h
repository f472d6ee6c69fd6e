// EndingSignals: the desktop program's answer to the signals that end it
// (SIGTERM from a kill or a logout, SIGHUP from a closed terminal, SIGINT
// from Ctrl+C in it). It ends as the signal would end it, but a save in
// progress leaves nothing behind: its temporary file is removed first
// (system/SafeFile.h), so that the file saved over keeps its old contents.
// A signal ignored on entry (nohup) stays ignored.
//
// Installed once by main(), before the window exists; the handler may run on
// any thread and touches only what a signal handler may.
#pragma once

void EndSavesCleanlyOnSignals();
