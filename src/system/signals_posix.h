// How signals reach the program on POSIX: the request to end (SIGINT, SIGTERM, SIGHUP), the
// signals that are ignored, and the one wait that every wait of the program's own thread goes
// through, which a signal breaks whenever it comes, also just before the wait begins.
//
// A handler only notes its signal and writes a byte into the self-pipe; the program's thread
// polls that pipe together with the stream it waits for, and deals with the signal between two
// lines. The output writer thread takes no signal and wakes the program's thread the same way.
#pragma once

#include <chrono>

namespace quavix::os {

// Ignores SIGPIPE and SIGXFSZ, so that a vanished reader or a file-size limit makes a write fail
// instead of ending the process.
void IgnoreStreamSignals();

// Sets up the self-pipe and the handlers of the requests to end, but for those the caller set to
// be ignored. Called once, before the functions below.
void InitSignals();

// The signal that asked the program to end and is not met yet, or 0.
int StopSignal();

// Whether `signal` is set to be ignored.
bool IsIgnored(int signal);

// Sets `handler` for `signal` unless the caller set the signal to be ignored; whether it did. The
// handler is called without SA_RESTART, so that a wait it breaks returns.
bool InstallHandler(int signal, void (*handler)(int));

// The same with SA_RESTART, for a signal that must not break a write in progress, such as the
// line editor's through stdio, which drops what a broken write leaves unwritten. It still breaks
// WaitFor, which the system never restarts.
bool InstallRestartingHandler(int signal, void (*handler)(int));

// Sets `handler` for every signal whose default action ends the process and that is no request to
// end (SIGQUIT, the faults, the timers, the real-time signals, ...), but for those the caller set
// to be ignored. It runs on a stack of its own, so that a stack overflow is met too.
void InstallOnEndingSignals(void (*handler)(int));

// Wakes the program's thread from WaitFor. Async-signal-safe: handlers and the writer call it.
void WakeProgram();

// What WaitFor waits for, and what it saw.
enum class Ready { kToRead, kToWrite };
enum class Wait { kReady, kWoken, kTimedOut };
inline constexpr std::chrono::milliseconds kForever{-1};

// Waits until `fd` is ready to be read or written or WakeProgram() was called since the last
// wait, for at most `timeout` (kForever: no limit). `fd` -1 waits for the wake-up alone. A stream
// that is closed or fails counts as ready, so that the read or write after it reports why.
Wait WaitFor(int fd, Ready ready, std::chrono::milliseconds timeout);

// Meets `signal` as if no handler were set for it: the process stops or ends.
void RaiseAsIfUnhandled(int signal);

}  // namespace quavix::os
