// How signals reach the program on POSIX: the request to end (SIGINT, SIGTERM, SIGHUP), the
// signals that are ignored, and the one wait that every wait of the program's own thread goes
// through, which a signal breaks whenever it comes, also just before the wait begins.
//
// A handler only notes its signal and writes a byte into the wake-up pipe; the program's thread
// polls that pipe together with the stream it waits for, and deals with the signal between two
// lines. The output writer thread takes no signal and wakes the program's thread the same way.
#pragma once

namespace quavix::os {

// Ignores SIGPIPE and SIGXFSZ, so that a vanished reader or a file-size limit makes a write fail
// instead of ending the process, and sets the handlers of the requests to end, but for those the
// caller set to be ignored. Called once, before any other function here.
void InitSignals();

// The signal that asked the program to end and is not met yet, or 0.
int StopSignal();

// Sets `handler` for `signal` unless the caller set the signal to be ignored; whether it did. The
// handler is called without SA_RESTART, so that a wait it breaks returns.
bool InstallHandler(int signal, void (*handler)(int));

// Wakes the program's thread from WaitFor. Async-signal-safe: handlers and the writer call it.
void WakeProgram();

// What WaitFor saw.
enum class Wait { kReady, kWoken, kTimedOut };

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or WakeProgram() was called since the
// last wait, for at most `timeout_ms` (-1: no limit). `fd` -1 waits for the wake-up alone. A
// stream that is closed or fails counts as ready, so that the read or write after it reports why.
Wait WaitFor(int fd, short events, int timeout_ms);

// Meets `signal` as if no handler were set for it: the process stops or ends.
void RaiseAsIfUnhandled(int signal);

}  // namespace quavix::os
