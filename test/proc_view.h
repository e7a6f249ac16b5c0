// What /proc shows of a running program, which only Linux gives: for the tests that need Linux
// (named so, see ReadProcFile), and, for a program run through a runner such as Wine, which
// reports nothing of its own calls, its waits.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "reported_waits.h"

namespace quavix::testing {

// Whether /proc shows this process's own system calls, as the tests that watch a program there
// need: not under an emulator such as qemu-user, where /proc shows the host's calls, signal
// dispositions and address space, not the emulated program's.
bool ProcShowsOwnCalls();

// The text of /proc/PID/`name` (such as "status"); empty when it cannot be read. For what no
// outcome of the program can show, in a test whose suite's name (or instantiation's) begins with
// Linux, as every test that reads /proc must be named: the others fail here.
std::string ReadProcFile(pid_t pid, const std::string& name);

// The signals that a process ignores (`field` "SigIgn") or catches ("SigCgt"), from
// /proc/PID/status: bit n - 1 for signal n.
unsigned long long SignalsOf(pid_t pid, std::string_view field);

// Whether `signal` is ignored by the process, as /proc/PID/status shows it.
bool Ignores(pid_t pid, int signal);

// The processes that `root` started, and those that they started, at a look: for a test named as
// ReadProcFile says.
std::vector<pid_t> ProcessesBelow(pid_t root);

// For a program run through a runner. Whether some thread of `root`, or of a process it started,
// is in a read of a descriptor that is the same pipe or terminal as its standard input (kIn), or
// in a write to its standard output (kOut), as /proc/PID/task/TID/syscall shows.
bool BlockedOnStandardStream(pid_t root, Direction direction);

// One thread of a process as /proc shows it at a look.
struct ThreadLook {
  pid_t thread = 0;
  char state = 0;  // R running, S asleep, ...
  long call = -1;  // the system call it is in; -1 while it runs
};

// The threads of a process at a look.
std::vector<ThreadLook> LookAtThreads(pid_t pid);

// Whether every thread of the process is asleep in a call that waits (read, poll, select, epoll or
// futex).
bool AllThreadsWaiting(pid_t pid);

}  // namespace quavix::testing
