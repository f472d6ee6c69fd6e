// SignalHandlers: one handler for the signals that end a program from
// outside (SIGINT from Ctrl+C, SIGTERM from a kill or a logout, SIGHUP from
// a closed terminal), as the desktop program and kelvane-cli both install
// it. A signal ignored on entry (nohup, a script's background job) stays
// ignored; while the handler runs, the other two wait.
//
// Called from main() before other threads start; the handler itself must
// do only what a signal handler may.
#pragma once

using EndingSignalHandler = void (*)(int signal);

void InstallEndingSignalHandler(EndingSignalHandler handler);
