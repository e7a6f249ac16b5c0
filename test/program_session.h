// Runs the built quavix as a user would: bytes in on standard input, bytes and exit status out.
//
// The program under test is the one built beside the tests, or QUAVIX_EXE when that is set, run
// through the command in QUAVIX_RUNNER (for instance "wine") when that is set. QUAVIX_PRELOAD
// names a library that the program's process alone (not the tests) gets through LD_PRELOAD, such as
// the shim that makes it start late.
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal_screen.h"

namespace quavix::testing {

// How long an answer that is due may take to arrive, also on a slow or loaded machine.
constexpr std::chrono::milliseconds kPatience{10000};

// The program under test, and the words of the command that runs it (empty without a runner).
std::string ProgramPath();
std::vector<std::string> RunnerWords();

// Whether the program runs through QUAVIX_RUNNER, which rules out tests of the POSIX terminal.
bool UnderRunner();

// Whether a library can be preloaded into the program: a sanitizer's run time must come first,
// which the tests do where they know where it lies.
bool PreloadsWork();
inline constexpr const char* kNoPreloads = "a sanitizer's run time must come first in the process";

// Whether the tests can tell what the program waits for. A session's program reports each wait
// itself (test/wait_reports.cc, preloaded into it); under a runner, whose program cannot report,
// /proc shows its system calls, which an emulator such as qemu-user does not give as they are.
bool WaitsSeen();

inline constexpr const char* kEmulated =
    "under an emulator, the program reports nothing and /proc shows the host's calls, not its own";

// The line break the program writes: "\r\n" when QUAVIX_LINE_BREAK is "crlf", else "\n".
std::string_view LineBreak();

// The lines, each followed by the program's line break.
std::string Lines(const std::vector<std::string>& lines);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Whether `report` is the one line "quavix: <what>: <reason>" and the program's line break. The
// reason is the system's own text: `posix_reason` for the program built here; under a runner the
// foreign system's message, which must be one line without the full stop of a sentence.
::testing::AssertionResult IsFatalReport(std::string_view report, std::string_view what,
                                         std::string_view posix_reason);

// A session with the program: what it is given and the bytes it should write.
struct Dialogue {
  std::string name;    // the test's name
  std::string input;   // on standard input
  std::string output;  // on standard output, byte for byte
};

void PrintTo(const Dialogue& dialogue, std::ostream* os);
std::string DialogueName(const ::testing::TestParamInfo<Dialogue>& info);

// Where a standard stream of the program comes from or goes to.
struct Stream {
  // kBrokenPipe: a pipe whose reader has gone before the program starts. kDescriptor: a
  // descriptor of the test, which keeps its own copy.
  enum Kind { kPipe, kPath, kClosed, kBrokenPipe, kDescriptor };
  Kind kind = kPipe;
  std::string path;  // for kPath
  int fd = -1;       // for kDescriptor
};

struct Outcome {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when the program did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  long max_rss_kib = 0;
};

// How the program is started besides its arguments: its streams, and what its process is given or
// refused before the program itself runs.
struct Launch {
  Stream in, out, err;
  std::size_t memory_limit = 0;           // bytes of address space; 0: the tests' own limit
  std::optional<rlim_t> file_size_limit;  // bytes a file may grow to (RLIMIT_FSIZE)
  bool no_core_dump = false;              // for a signal whose default action dumps core
  std::vector<int> ignored_signals;       // set to be ignored, as nohup or a script's job has them
  std::vector<std::string> preloads;      // libraries loaded into it after those of QUAVIX_PRELOAD
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
};

// Runs the program to its end with `input` on standard input (when that is a pipe), with at most
// `memory_limit` bytes of address space when that is not 0.
Outcome RunProgram(const std::vector<std::string>& args, std::string_view input, Stream in = {},
                   Stream out = {}, std::size_t memory_limit = 0, Stream err = {});

Outcome RunProgramWith(const std::vector<std::string>& args, std::string_view input,
                       const Launch& launch);

// Runs `command` (its first word the program to start) through the runner as RunProgram runs the
// program under test.
Outcome RunCommand(const std::vector<std::string>& command, std::string_view input, Stream in = {},
                   Stream out = {}, Stream err = {});

// What a running program has reported of its waits: see test/wait_reports.cc.
struct WaitReports;

// The descriptor that a session's program reports its waits on, besides its own, clear of those
// that the program opens.
inline constexpr int kReportsFd = 99;

// A running program that a test talks to line by line, through pipes or a pseudo-terminal.
struct Session {
  pid_t pid = -1;
  int to_program = -1;    // its standard input
  int from_program = -1;  // its standard output (the same descriptor for a terminal)
  int errors = -1;        // its standard error, for pipes
  int terminal = -1;      // the program's side of its input terminal, held open to look at it
  std::size_t sent = 0;   // bytes sent to its standard input
  // What the program reports of its waits, where it is not run through a runner.
  std::shared_ptr<WaitReports> waits;
  std::string window;  // the size the test last gave its terminal's window, as "<rows>x<columns>"
  // What its terminal shows: every byte received from a terminal session goes through it.
  std::shared_ptr<TerminalScreen> screen;
};

// For a program that a test starts itself, in a process it forked: before the fork, sets up
// `session` to take what the program reports of its waits (but under a runner, whose program
// reports nothing).
void TakeReportsOfProgram(Session& session);

// In a child process: replaces it by the program under test with `args`, which reports its waits
// to `session` where TakeReportsOfProgram set that up, or ends it with status 127.
[[noreturn]] void ExecProgram(const std::vector<std::string>& args, const Session& session = {});

// A pseudo-terminal: `master` is the side a terminal emulator holds, `slave` the program's; neither
// is anyone's controlling terminal yet. The one place where the tests open a terminal.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
};
PseudoTerminal OpenPseudoTerminal(const termios& settings, winsize window = {24, 80, 0, 0});

// Settings that pass every byte through unchanged.
termios RawSettings();

Session StartWithPipes(const std::vector<std::string>& args, Stream in = {}, Stream out = {},
                       std::size_t memory_limit = 0, Stream err = {});
Session StartWith(const std::vector<std::string>& args, const Launch& launch);
Session StartInTerminal(const std::vector<std::string>& args);

// The settings of an interactive terminal as a shell leaves them: echo, lines, signal keys.
termios InteractiveSettings();

// The settings that the program reads a person's terminal found with `found` in where it reads it
// plainly: a key at a time, echoed by the program, CR kept as it comes, every other setting kept.
termios PlainReadingSettings(const termios& found);

// Interactive settings with two flags that the editor's own modes clear, so that a terminal not
// given back shows.
termios FoundSettings();

// Terminal settings, readable in a failure message: those given, or those of the terminal `fd`,
// or what a terminal set to `settings` reports back.
std::string DescribeSettings(const termios& settings);
std::string SettingsOf(int fd);
std::string SettingsAsSet(const termios& settings);

// Starts the program on a pseudo-terminal with `settings`, 80 by 24, with TERM set to `term`
// (unset when empty), as a user's shell would. With `output_terminal` its standard output is a
// second pseudo-terminal (`from_program`) and its standard error a pipe. The session's screen is
// the window's size (80 by 24 where the terminal tells no size), where that is at most
// kLargestScreen on each side: no test looks at the screen of a bigger one.
Session StartInTerminalWith(const std::vector<std::string>& args, const termios& settings,
                            const std::string& term, bool output_terminal = false);

inline constexpr int kLargestScreen = 1000;

// What else a terminal session may be started with.
struct TerminalLaunch {
  winsize window{24, 80, 0, 0};
  bool output_terminal = false;
  std::size_t memory_limit = 0;  // bytes of address space; 0: the tests' own limit
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
  std::vector<std::string> preloads;  // libraries loaded into it after those of QUAVIX_PRELOAD
};

Session StartInTerminalWith(const std::vector<std::string>& args, const termios& settings,
                            const std::string& term, const TerminalLaunch& launch);

void Send(Session& session, std::string_view bytes);

// Sends `bytes` to a terminal session while receiving what the program writes meanwhile, so that
// neither side waits for the other however much the program echoes; gives what was received.
std::string SendReceiving(Session& session, std::string_view bytes);

// Reads what the program writes until `count` bytes have come or `timeout` has passed.
std::string Receive(const Session& session, std::size_t count,
                    std::chrono::milliseconds timeout = kPatience);

// What the program has written and the test has not read yet, without waiting for more.
std::string ReceiveReady(const Session& session);

// What a descriptor can give at once, without waiting.
std::string ReadReady(int fd);

// Reads the program's standard error until it closes or `timeout` has passed.
std::string ReceiveErrors(const Session& session, std::chrono::milliseconds timeout = kPatience);

// The screen of a terminal session, brought up to date with what the program has written so far.
const TerminalScreen& ScreenNow(const Session& session);

// A screen in words, for a failure message: its rows with their numbers, the cursor, the bells.
std::string DescribeScreen(const TerminalScreen& screen);

// Waits until the screen shows what `shows` looks for, reading what the program writes, for at
// most `timeout`; the failure shows the screen.
::testing::AssertionResult WaitUntilScreenShows(
    const Session& session, const std::function<bool(const TerminalScreen&)>& shows,
    std::chrono::milliseconds timeout = kPatience);

// Waits until the screen shows `text` (rows each ended by '\n', as TerminalScreen::Text gives
// them) somewhere, scrolled off or in the window.
::testing::AssertionResult WaitUntilScreenShows(const Session& session, std::string_view text,
                                                std::chrono::milliseconds timeout = kPatience);

// The window made another size, as a user drags it: the screen takes what the program wrote
// before, then the new size, and then the terminal tells the program (SIGWINCH). A window bigger
// than kLargestScreen leaves the session without a screen.
void ResizeWindow(Session& session, winsize window);

// Waits until the program has taken every byte sent to it and waits for more: no input is left
// unread (FIONREAD on `pending`) while the program is in a read of its standard input, or in a
// poll or select that waits for it to be readable, as it reports (under a runner, in a read of
// it, as /proc shows of the runner's process or one it started). After ResizeWindow, the wait
// must have begun after the program was given the new size.
// Whatever the program wrote before it asked for more input can then be received at once, and what
// it has not written is provably held back. `pending` is a descriptor that counts the input not yet
// taken: the input pipe by default, the terminal for a terminal session. A terminal counts only
// whole lines, as the program reads lines, and only what its line discipline has taken in: a line
// sent an instant before may not count yet, so a terminal test waits for the answer that a line
// brings before it relies on this. A session whose program reports counts besides the bytes it
// has read against those sent, which holds for every byte at once; a byte that the terminal takes
// itself (Ctrl-Z, say) is taken off `sent` by the test.
::testing::AssertionResult WaitUntilBlockedReading(Session& session, int pending = -1);

// Waits until the program has read every byte sent to it, while receiving what it writes, whether
// or not it waits for more then; under a runner, until the terminal or pipe holds none unread.
::testing::AssertionResult WaitUntilAllRead(Session& session);

// As WaitUntilBlockedReading, for a program that has much to write meanwhile, such as the echo of
// a paste, for at most `patience`: what it writes is received (into the screen of a terminal
// session), so that it never waits for its output to be read.
::testing::AssertionResult WaitUntilBlockedReadingWhileReceiving(
    Session& session, std::chrono::milliseconds patience = kPatience);

// The name of a signal as the system writes it: "SIGINT".
std::string SignalName(int signal);

// The bytes that a pipe or terminal holds and nobody has read yet (FIONREAD); -1 when that cannot
// be told.
int Unread(int fd);

// Waits until the program is held up by its standard output, a pipe that nobody reads: some thread
// of it is in a write that finds no room, or in a poll or select that waits for room, while the
// program's first thread is in a call too (under a runner: asleep in them, at two looks in a row).
// A write that begins with room and then fills a terminal waits inside: `full`, a descriptor of
// the test that has no room where the program's output has none, tells it then.
::testing::AssertionResult WaitUntilBlockedWriting(const Session& session, int full = -1);

// Waits until nothing sent to the program is left unread (FIONREAD on `pending`) and it waits for
// input however it does so (a poll on a non-blocking descriptor, say); under a runner, every
// thread of it asleep in a call that waits (read, poll, select, epoll or futex), at two looks in a
// row.
::testing::AssertionResult WaitUntilIdle(const Session& session, int pending);

// Waits up to `timeout` for the child `pid` to end, without reaping it: whether it ended by then.
bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds timeout = kPatience);

// Waits up to `timeout` for the program to end, without touching its input or outputs, and gives
// how it ended in `ending`. A program still running then is killed, and that is the failure. The
// session's descriptors stay open for the test to read what is left; EndInputAndWait then only
// closes them.
::testing::AssertionResult WaitForEnd(Session& session, Outcome& ending,
                                      std::chrono::milliseconds timeout = kPatience);

// After a line's Enter: waits until the program has answered it and waits for more, and whether
// the screen then shows `answer` on the row above the cursor, which is at the start of its row.
::testing::AssertionResult AnswerShown(Session& session, std::string_view answer);

// Types Ctrl-D on the program's terminal, at an empty line: the program must then end with status
// 0 and leave the terminal's settings reading `found` (as SettingsOf gives them).
::testing::AssertionResult CtrlDEndsWithTerminalAs(Session& session, const std::string& found);

// Ends the program's input (for a pipe), then waits for the program to end; returns its exit
// status, or -1 when it did not exit normally, and gives the signal that ended it, if one did, in
// `ending` when that is set.
int EndInputAndWait(Session& session, Outcome* ending = nullptr);

}  // namespace quavix::testing
