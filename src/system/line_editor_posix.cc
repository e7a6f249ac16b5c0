#include <histedit.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "console/editor_text.h"
#include "console/system_interface.h"
#include "system/line_editor.h"
#include "system/signals_posix.h"

namespace quavix::os {
namespace {

EditLine* editor = nullptr;
HistoryW* history = nullptr;

// The terminal's settings when the editor started, which every way out gives back where they
// may have changed since (a handler reads both), and whether the editor's own are set.
termios found_settings{};
volatile std::sig_atomic_t terminal_changed = 0;
bool editing = false;

// The bytes of the line read last that the console layer has not taken yet.
std::string pending;
std::size_t pending_taken = 0;

// Ctrl-Z, a change of the window's size and the program's resumption after a stop, noticed by
// the handlers and dealt with by ReadByte.
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
bool redraw = false;

extern "C" void OnSuspend(int /*signal*/) {
  suspend_requested = 1;
  WakeProgram();
}
extern "C" void OnResize(int /*signal*/) {
  resized = 1;
  WakeProgram();
}
extern "C" void OnContinue(int /*signal*/) {
  continued = 1;
  WakeProgram();
}

// A background process that sets the terminal is stopped for it, so only the foreground's
// settings are changed. Where the terminal cannot tell, the program takes itself to be it.
bool InForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe. Immediately, as output that the terminal holds back must not hold up the end.
void GiveTerminalBack() {
  if (terminal_changed == 0 || !InForeground()) return;
  terminal_changed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &found_settings);
}

// The signals that end a process without a request to end (SIGQUIT, the timers, the user's
// signals, ...) end it as they would, but for the terminal, which is given back first. They write
// out no answers.
extern "C" void OnFatalSignal(int signal) {
  GiveTerminalBack();
  RaiseAsIfUnhandled(signal);
}

// Ctrl-Z: gives the terminal back as it was found and stops the program. The terminal is taken
// again by ReadByte, once the program is in the foreground.
void Suspend() {
  suspend_requested = 0;
  // The editor is told, so that it does not set the terminal again by itself.
  if (editing && InForeground()) {
    el_wset(editor, EL_PREP_TERM, 0);
    editing = false;
  }
  GiveTerminalBack();
  RaiseAsIfUnhandled(SIGTSTP);
  InstallHandler(SIGTSTP, OnSuspend);
  redraw = true;
}

// Takes the terminal for editing where the editor does not have it: at the start, and after a
// stop. In the background the program first stops by SIGTTIN, as any reader there does, and
// false tells that it has to look again once it goes on. Where that does not stop it (the signal
// ignored, no shell left to resume it), the read goes ahead, and the system refuses it.
bool TakeTerminal() {
  if (editing) return true;
  if (!InForeground()) {
    continued = 0;
    if (!IsIgnored(SIGTTIN)) kill(0, SIGTTIN);
    return continued == 0;
  }
  terminal_changed = 1;
  el_wset(editor, EL_PREP_TERM, 1);
  editing = true;
  if (redraw) el_set(editor, EL_REFRESH);
  redraw = false;
  return true;
}

// A byte read ahead while decoding, which turned out to start the next character.
int held_byte = -1;

// One byte of standard input; 1, 0 at the end of input, -1 on failure or a request to end.
int ReadByte(unsigned char& byte) {
  if (held_byte >= 0) {
    byte = static_cast<unsigned char>(held_byte);
    held_byte = -1;
    return 1;
  }
  while (true) {
    if (StopSignal() != 0) {
      errno = EINTR;
      return -1;
    }
    if (suspend_requested != 0) {
      Suspend();
      continue;
    }
    if (resized != 0) {
      resized = 0;
      el_resize(editor);
    }
    if (!TakeTerminal()) continue;
    // Keys are read once they are there, so that a signal breaks the wait for them, also when it
    // comes just before.
    if (WaitFor(STDIN_FILENO, Ready::kToRead, kForever) == Wait::kWoken) continue;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

// Characters decoded but not yet handed to the editor: the bytes of a broken UTF-8 sequence,
// one by one.
std::wstring decoded;
std::size_t decoded_taken = 0;

// Decodes the next character typed into `decoded`; 1, 0 at the end of input, -1 on failure.
int DecodeNext() {
  unsigned char lead = 0;
  if (const int n = ReadByte(lead); n <= 0) return n;
  // NUL would end the editor's texts, and its insertion refuses it: it travels as a stand-in.
  if (lead == 0) {
    decoded.push_back(RawByteChar(0));
    return 1;
  }
  const auto length = static_cast<std::size_t>(Utf8Length(lead));
  std::string bytes(1, static_cast<char>(lead));
  while (bytes.size() < length) {
    unsigned char next = 0;
    const int n = ReadByte(next);
    if (n < 0) return n;
    if (n == 0) break;
    // A byte that breaks the sequence may start the next character: it is decoded again.
    if ((next & 0xC0) != 0x80) {
      held_byte = next;
      break;
    }
    bytes.push_back(static_cast<char>(next));
  }
  if (const std::optional<wchar_t> ch = DecodeUtf8(bytes)) {
    decoded.push_back(*ch);
  } else {
    for (const char byte : bytes) decoded.push_back(RawByteChar(static_cast<unsigned char>(byte)));
  }
  return 1;
}

// The editor's reader: the next character typed.
int ReadChar(EditLine* /*editor*/, wchar_t* ch) {
  if (decoded_taken == decoded.size()) {
    decoded.clear();
    decoded_taken = 0;
    if (const int n = DecodeNext(); n <= 0) return n;
  }
  *ch = decoded[decoded_taken++];
  return 1;
}

// Ctrl-D: the end of input on an empty line; inside a line it deletes the character under the
// cursor, and at the end of one it does nothing.
unsigned char EndOrDelete(EditLine* el, int /*ch*/) {
  const LineInfoW* line = el_wline(el);
  if (line->buffer == line->lastchar) return CC_EOF;
  if (line->cursor == line->lastchar) return CC_NORM;
  el_cursor(el, 1);
  el_deletestr(el, 1);
  return CC_REFRESH;
}

const wchar_t* NoPrompt(EditLine* /*editor*/) { return L""; }

// Whether the line holds anything but blanks, and so is worth keeping in the history.
bool HasCommand(std::wstring_view line) {
  return line.find_first_not_of(L" \t\n") != std::wstring_view::npos;
}

}  // namespace

bool StartLineEditor() {
  // Without a terminal type the system knows, the editor could not move the cursor; libedit
  // would also complain on standard error. Such a terminal gets plain reads.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  char entry[4096];
  if (tgetent(entry, term) != 1) return false;

  // A terminal set to no echo or to single keys belongs to a program that drives it; it gets the
  // bytes it sends answered as before.
  if (tcgetattr(STDIN_FILENO, &found_settings) != 0) return false;
  if ((found_settings.c_lflag & (ECHO | ICANON)) != (ECHO | ICANON)) return false;

  // The editor shows and deletes a UTF-8 character as one; the calculator sees bytes either way,
  // so a system without this locale only shows such characters as codes.
  static_cast<void>(std::setlocale(LC_CTYPE, "C.UTF-8"));
  editor = el_init("quavix", stdin, stdout, stderr);
  if (editor == nullptr) return false;
  el_wset(editor, EL_EDITOR, L"emacs");
  el_wset(editor, EL_PROMPT, NoPrompt);
  el_wset(editor, EL_GETCFN, ReadChar);
  // Bindings that other line editors have and libedit's emacs mode lacks or binds otherwise.
  el_wset(editor, EL_ADDFN, L"quavix-end-or-delete", L"end of input or delete", EndOrDelete);
  el_wset(editor, EL_BIND, L"^D", L"quavix-end-or-delete", nullptr);
  el_wset(editor, EL_BIND, L"^I", L"ed-insert", nullptr);
  el_wset(editor, EL_BIND, L"^W", L"ed-delete-prev-word", nullptr);
  el_wset(editor, EL_BIND, L"^U", L"vi-kill-line-prev", nullptr);
  for (const wchar_t* home : {L"\\e[H", L"\\eOH", L"\\e[1~", L"\\e[7~"}) {
    el_wset(editor, EL_BIND, home, L"ed-move-to-beg", nullptr);
  }
  for (const wchar_t* end : {L"\\e[F", L"\\eOF", L"\\e[4~", L"\\e[8~"}) {
    el_wset(editor, EL_BIND, end, L"ed-move-to-end", nullptr);
  }
  el_wset(editor, EL_BIND, L"\\e[3~", L"ed-delete-next-char", nullptr);

  history = history_winit();
  HistEventW event;
  history_w(history, &event, H_SETSIZE, 1000);
  history_w(history, &event, H_SETUNIQUE, 1);
  el_wset(editor, EL_HIST, history_w, history);

  // Signals set to be ignored stay ignored: with SIGTSTP so, Ctrl-Z does not stop the program.
  InstallHandler(SIGTSTP, OnSuspend);
  InstallHandler(SIGWINCH, OnResize);
  InstallHandler(SIGCONT, OnContinue);
  for (const int signal :
       {SIGQUIT, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS}) {
    InstallHandler(signal, OnFatalSignal);
  }
  // The editor sets the terminal when it starts to read.
  terminal_changed = 1;
  return true;
}

std::ptrdiff_t ReadEditedLine(char* buffer, std::size_t size) {
  if (pending_taken == pending.size()) {
    pending.clear();
    pending_taken = 0;
    int count = 0;
    const wchar_t* line = el_wgets(editor, &count);
    // The editor gives the terminal its normal mode back after every line. It is taken again at
    // once, before the answer is written, so that keys typed or pasted from then on come to the
    // editor as keys: in the normal mode the terminal would echo them itself and take Ctrl-D for
    // the end of a line.
    const int read_error = errno;
    editing = false;
    if (read_error != EINTR) TakeTerminal();
    errno = read_error;
    if (line == nullptr || count <= 0) return count < 0 ? -1 : 0;
    const std::wstring_view text(line, static_cast<std::size_t>(count));
    if (HasCommand(text)) {
      HistEventW event;
      std::wstring entry(text);
      if (entry.ends_with(L'\n')) entry.pop_back();
      history_w(history, &event, H_ENTER, entry.c_str());
    }
    AppendBytes(text, pending);
  }
  const std::size_t n = std::min(size, pending.size() - pending_taken);
  std::copy_n(pending.data() + pending_taken, n, buffer);
  pending_taken += n;
  return static_cast<std::ptrdiff_t>(n);
}

void StopLineEditor() {
  // Input typed ahead stays for whoever reads next.
  if (editor != nullptr) GiveTerminalBack();
}

}  // namespace quavix::os
