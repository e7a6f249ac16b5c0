#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/editor_text.h"
#include "console/system_interface.h"
#include "system/held_terminal_posix.h"
#include "system/line_editor.h"
#include "system/signals_posix.h"

namespace quavix::os {
namespace {

EditLine* editor = nullptr;
HistoryW* history = nullptr;

// Whether the editor's own settings are set: from the first line to the end, but while the program
// is stopped.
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

// A failed allocation under the editor's reader or a key's function, which must not throw
// through the editor: the line is ended, and ReadEditedLine reports it.
bool out_of_memory = false;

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

// libedit keeps two terminal modes besides the one it found: its editing mode ("-d"), which it
// sets as el_wgets starts to read a line (read_prepare, tty_rawmode), and its "execute" mode
// ("-x"), which el_wgets sets before it returns the line (read_finish, tty_cookedmode) and el_init
// at once. That mode is the found one in lines: the kernel edits and echoes what it reads, turns
// CR into LF and takes Ctrl-D for the end of a line. Keys typed or pasted while the program
// answers a line would arrive there: an echo on top of the editor's, CR LF as two line ends, a
// Ctrl-D kept as a NUL. So the execute mode is made the editing mode, flag by flag right after
// el_init and key by key once libedit has set its editing mode (MatchExecuteKeys), and the
// terminal stays in that one mode to a way out, which gives it back as found; libedit sets it
// again at every line, unchanged. The kernel acts on the signal keys, and on Ctrl-S and Ctrl-Q,
// in both.
bool HoldEditingMode() {
  // CR and LF reach the editor as typed, so that CR LF ends one line.
  return el_wset(editor, EL_SETTY, L"-d", L"-icrnl", L"-inlcr", L"-igncr", nullptr) == 0 &&
         el_wset(editor, EL_SETTY, L"-x", L"-icrnl", L"-inlcr", L"-igncr", L"-icanon", L"-echo",
                 L"-echok", L"-iexten", L"echoe", L"echoctl", nullptr) == 0;
}

// The keys of libedit's modes, by the names of its setty.
constexpr std::pair<const wchar_t*, int> kModeKeys[] = {
    {L"intr", VINTR},   {L"quit", VQUIT},       {L"erase", VERASE}, {L"kill", VKILL},
    {L"eof", VEOF},     {L"eol", VEOL},         {L"eol2", VEOL2},   {L"start", VSTART},
    {L"stop", VSTOP},   {L"werase", VWERASE},   {L"susp", VSUSP},   {L"reprint", VREPRINT},
    {L"lnext", VLNEXT}, {L"discard", VDISCARD}, {L"min", VMIN},     {L"time", VTIME},
};

// Gives the execute mode the keys of the editing mode, read back from the terminal where libedit
// has set that. libedit takes each mode's keys from the terminal as found, each by a rule of its
// own, at the start and again after a stop.
void MatchExecuteKeys() {
  termios editing_settings{};
  if (tcgetattr(STDIN_FILENO, &editing_settings) != 0) return;
  for (const auto& [name, index] : kModeKeys) {
    std::array<wchar_t, 16> key{};
    if (std::swprintf(key.data(), key.size(), L"%ls=\\%03o", name,
                      static_cast<unsigned>(editing_settings.c_cc[index])) < 0) {
      continue;
    }
    el_wset(editor, EL_SETTY, L"-x", key.data(), nullptr);
  }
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
  NoteTerminalChanged();
  el_wset(editor, EL_PREP_TERM, 1);
  MatchExecuteKeys();
  editing = true;
  if (redraw) el_set(editor, EL_REFRESH);
  redraw = false;
  return true;
}

// The largest screen the editor is given: libedit keeps two maps of the screen of
// (lines + 1) x (columns + 1) characters each. A window bigger than any real terminal's is edited
// as if it were this big (the size the system tells is bounded, below); a terminal that tells no
// size and whose type, or COLUMNS and LINES, claim a bigger one is read plainly.
constexpr int kMaxColumns = 2048;
constexpr int kMaxLines = 1024;

struct ScreenSize {
  int columns;
  int lines;
};

// The size libedit takes the screen to have: the window's, or where the terminal does not tell,
// that of the terminal type (which COLUMNS and LINES override).
ScreenSize WindowSize() {
  ScreenSize size{tgetnum("co"), tgetnum("li")};
  winsize window{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &window) == 0) {
    if (window.ws_col != 0) size.columns = window.ws_col;
    if (window.ws_row != 0) size.lines = window.ws_row;
  }
  return size;
}

// Whether the memory for the editor's screen of `size` is there, tried a moment before libedit
// takes it: libedit does not check every allocation of its screen, and would crash where one
// fails. The room besides is for the rest of the editor and the terminal database.
bool ScreenMemoryIsThere(ScreenSize size) {
  constexpr std::size_t kRest = std::size_t{1} << 20;
  const auto columns = static_cast<std::size_t>(std::max(size.columns, 80)) + 1;
  const auto lines = static_cast<std::size_t>(std::max(size.lines, 24)) + 1;
  void* const room = std::malloc(2 * lines * columns * sizeof(wint_t) + kRest);
  std::free(room);
  return room != nullptr;
}

// The size the editor draws the line for, as libedit takes a window's: one narrower than two
// columns as 80 wide.
ScreenSize Edited(ScreenSize size) { return {size.columns < 2 ? 80 : size.columns, size.lines}; }
ScreenSize edited_screen{};

// The terminal's strings that move the cursor one row up and clear the screen below it, or
// nullptr where it has none.
const char* cursor_up = nullptr;
const char* clear_below = nullptr;

int PutToScreen(int ch) { return std::fputc(ch, stdout); }

// The row of the line that the cursor is on, the line laid out `columns` wide as libedit lays it
// out: a tab to the next multiple of 8, a control character as ^X, one it cannot show as \U+XXXX,
// and a wide character that does not fit at the end of a row on the next one.
int CursorRow(const LineInfoW* line, int columns) {
  int row = 0;
  int column = 0;
  for (const wchar_t* ch = line->buffer; ch < line->cursor; ++ch) {
    if (*ch == L'\n') {
      column = 0;
      ++row;
      continue;
    }
    if (*ch == L'\t') {
      column += 8 - column % 8;
    } else if (*ch < 0x100 && std::iswcntrl(static_cast<wint_t>(*ch)) != 0) {
      column += 2;
    } else if (std::iswprint(static_cast<wint_t>(*ch)) != 0) {
      const int width = wcwidth(*ch);
      if (width > 1 && column + width > columns) {
        column = 0;
        ++row;
      }
      column += width;
    } else {
      column += *ch > 0xFFFF ? 8 : 7;
    }
    if (column >= columns) {
      column -= columns;
      ++row;
    }
  }
  return row;
}

// libedit, given a new size, makes its screen anew but keeps its cursor where it was on the old
// one (terminal_change_size), which may be below the new screen's last row or beyond its last
// column; the next character typed at the end of the line is then drawn there (re_fastputc), into
// a row that the new screen does not have. So the line is drawn again for the new size before
// the editor takes another key: from the row where it starts, which is as many rows up as the
// cursor was on, in the old layout and in the new one (a terminal that rewraps its rows moves
// them); a cursor-up stops at the top of the window.
void RedrawForSize(ScreenSize old_size, ScreenSize new_size) {
  const LineInfoW* line = el_wline(editor);
  const int rows_up = cursor_up == nullptr
                          ? 0
                          : std::min({CursorRow(line, old_size.columns), old_size.lines - 1,
                                      CursorRow(line, new_size.columns), new_size.lines - 1});
  for (int i = 0; i < rows_up; ++i) tputs(cursor_up, 1, PutToScreen);
  static_cast<void>(std::fputc('\r', stdout));
  if (clear_below != nullptr) tputs(clear_below, 1, PutToScreen);
  el_set(editor, EL_REFRESH);
}

// A change of the window's size, taken into the editor, and the line drawn again for it; after
// a stop, TakeTerminal draws it. False where the memory for the screen is not there.
bool Resize() {
  const ScreenSize size = Edited(WindowSize());
  if (!ScreenMemoryIsThere(size)) return false;
  el_resize(editor);
  if (!redraw) RedrawForSize(edited_screen, size);
  edited_screen = size;
  return true;
}

// A byte read ahead while decoding, which turned out to start the next character.
int held_byte = -1;

// Whether a change of the window's size goes before the keys that wait. It does, but for one that
// comes while the keys that waited at the last one are read: in a storm of resizes during a paste,
// each would otherwise draw the line again before the next key got through.
bool resize_first = true;

bool KeyWaiting() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

// Takes in a change of the window's size where one is due; false where memory ran out.
bool TakeResizeWhenDue() {
  if (resized != 0 && (resize_first || !KeyWaiting())) {
    resized = 0;
    resize_first = false;
    if (!Resize()) return false;
  }
  if (!resize_first && !KeyWaiting()) resize_first = true;
  return true;
}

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
    if (!TakeResizeWhenDue()) {
      out_of_memory = true;
      return -1;
    }
    if (!TakeTerminal()) continue;
    // Keys are read once they are there, so that a signal breaks the wait for them, also when it
    // comes just before. A resize noticed as the wait ended comes before the keys sent after it.
    if (WaitFor(STDIN_FILENO, Ready::kToRead, kForever) == Wait::kWoken ||
        (resized != 0 && resize_first)) {
      continue;
    }
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

// The longest key code taken whole: Esc, '[' and what follows (Ctrl-Shift-F12 has 7 bytes).
constexpr std::size_t kMaxKeyCode = 16;

// Characters decoded but not yet handed to the editor: the bytes of a broken UTF-8 sequence, one
// by one, or a key's code. A fixed room, as the editor's reader must not fail for want of memory.
std::array<wchar_t, kMaxKeyCode + 1> decoded{};
std::size_t decoded_count = 0;
std::size_t decoded_taken = 0;

// CR LF is one line end, as in a file: after a line that CR ended, a LF that comes next is
// dropped. The last character handed to the editor tells what ended its line.
wchar_t last_handed = 0;
bool drop_line_feed = false;

constexpr wchar_t kEscape = 0x1B;
constexpr wchar_t kQuotedInsert = 0x16;  // Ctrl-V
constexpr wchar_t kIgnored = 0x1D;       // Ctrl-], which the editor ignores
constexpr wchar_t kBell = 0x1E;          // Ctrl-^, which rings the bell
constexpr wchar_t kRedraw = 0x1C;        // Ctrl-\, which draws the line again; typed, it is SIGQUIT

bool IsBoundKeyCode(std::wstring_view code);

// The next byte where the terminal sent it together with those before, as it sends a key's code;
// -1 where none has come yet.
int ByteSentWith() {
  if (held_byte >= 0) return std::exchange(held_byte, -1);
  unsigned char byte = 0;
  if (WaitFor(STDIN_FILENO, Ready::kToRead, std::chrono::milliseconds(0)) != Wait::kReady ||
      read(STDIN_FILENO, &byte, 1) != 1) {
    return -1;
  }
  return byte;
}

// Whether `byte` ends the code that `code` begins: a CSI code (Esc '[') ends at its final byte,
// where the Linux console's function keys put one more '[' first; an SS3 code (Esc 'O') is one
// byte long.
bool EndsKeyCode(std::wstring_view code, int byte) {
  if (code[1] == L'O') return true;
  return byte >= 0x40 && byte <= 0x7E && !(byte == '[' && code.size() == 2);
}

// Decodes what an Esc starts into `decoded`. libedit's Ctrl-R search ends at an Esc and would take
// the rest of a key's code, or an Alt key's letter, for text: an ignored key goes first, which
// ends the search, so that the key then does what it does on any line. A whole code that no key
// binds (Insert, Page Up, a function key) rings the bell instead of leaving its rest in the line.
void DecodeEscape() {
  const int next = ByteSentWith();
  if (next < 0) {
    decoded[decoded_count++] = kEscape;
    return;
  }
  decoded[decoded_count++] = kIgnored;
  if (next != '[' && next != 'O') {
    decoded[decoded_count++] = kEscape;
    held_byte = next;  // the Alt key's own, decoded as typed
    return;
  }
  const std::size_t start = decoded_count;
  decoded[decoded_count++] = kEscape;
  decoded[decoded_count++] = static_cast<wchar_t>(next);
  while (decoded_count - start < kMaxKeyCode) {
    const std::wstring_view code(&decoded[start], decoded_count - start);
    const int byte = ByteSentWith();
    if (byte < 0x20 || byte > 0x7E) {
      // Not sent whole, or not a key's code: it goes to the editor as it came.
      held_byte = byte;
      return;
    }
    decoded[decoded_count++] = static_cast<wchar_t>(byte);
    if (EndsKeyCode(code, byte)) break;
  }
  if (!IsBoundKeyCode(std::wstring_view(&decoded[start], decoded_count - start))) {
    decoded_count = start;
    decoded[decoded_count++] = kBell;
  }
}

// Decodes the next character typed into `decoded`; 1, 0 at the end of input, -1 on failure.
int DecodeNext() {
  unsigned char lead = 0;
  if (const int n = ReadByte(lead); n <= 0) return n;
  if (drop_line_feed) {
    drop_line_feed = false;
    if (lead == '\n') {
      if (const int n = ReadByte(lead); n <= 0) return n;
    }
  }
  decoded_count = 0;
  // NUL would end the editor's texts, and its insertion refuses it: it travels as a stand-in.
  if (lead == 0) {
    decoded[decoded_count++] = RawByteChar(0);
    return 1;
  }
  // After Ctrl-V the bytes of a key go in as typed.
  if (lead == kEscape && last_handed != kQuotedInsert) {
    DecodeEscape();
    return 1;
  }
  const auto length = static_cast<std::size_t>(Utf8Length(lead));
  std::array<char, 4> bytes{static_cast<char>(lead)};
  std::size_t count = 1;
  while (count < length) {
    unsigned char next = 0;
    const int n = ReadByte(next);
    if (n < 0) return n;
    if (n == 0) break;
    // A byte that breaks the sequence may start the next character: it is decoded again.
    if ((next & 0xC0) != 0x80) {
      held_byte = next;
      break;
    }
    bytes[count++] = static_cast<char>(next);
  }
  if (const std::optional<wchar_t> ch = DecodeUtf8(std::string_view(bytes.data(), count))) {
    decoded[decoded_count++] = *ch;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      decoded[decoded_count++] = RawByteChar(static_cast<unsigned char>(bytes[i]));
    }
  }
  return 1;
}

// Whether the cursor was at the end of the line when the editor last asked for a key.
bool cursor_was_at_end = true;

// libedit's incremental search (Ctrl-R, and Ctrl-S where the terminal lets it through) tries its
// text at every place of the line shown, each time over all the rest of the line, so that its
// time grows with the square of the line's length: on a line of 32 768 characters one key took
// 38 s, during which no key and no request to end is taken. So no line longer than this is kept
// in the history, and on a longer line those keys ring the bell.
constexpr std::size_t kLongestSearchedLine = 2048;
constexpr wchar_t kSearchBack = 0x12;     // Ctrl-R
constexpr wchar_t kSearchForward = 0x13;  // Ctrl-S

bool LineTooLongToSearch(EditLine* el) {
  const LineInfoW* line = el_wline(el);
  return static_cast<std::size_t>(line->lastchar - line->buffer) > kLongestSearchedLine;
}

// The editor's reader: the next character typed. Where a key has brought the cursor to the end
// of the line from elsewhere, the editor is first handed a key that draws the line again: on a
// line longer than the window, libedit cannot put its cursor on the end's row, which is below its
// screen, and leaves it where it was; the next character typed at the end would then be drawn
// from there, into a row that its screen does not have (re_fastputc).
int ReadChar(EditLine* el, wchar_t* ch) {
  if (decoded_taken == decoded_count) {
    const LineInfoW* line = el_wline(el);
    const bool at_end = line->cursor == line->lastchar;
    if (at_end && !std::exchange(cursor_was_at_end, true)) {
      *ch = kRedraw;
      return 1;
    }
    cursor_was_at_end = at_end;
    decoded_count = 0;
    decoded_taken = 0;
    if (const int n = DecodeNext(); n <= 0) return n;
  }
  *ch = decoded[decoded_taken++];
  if ((*ch == kSearchBack || *ch == kSearchForward) && last_handed != kQuotedInsert &&
      LineTooLongToSearch(el)) {
    *ch = kBell;
  }
  last_handed = *ch;
  return 1;
}

// The history holds the last kHistoryLines lines, and of them no more than kHistoryBytes, each
// line costing the memory its characters take there (a wchar_t each, and one more).
constexpr int kHistoryLines = 1000;
constexpr std::size_t kHistoryBytes = std::size_t{1} << 20;
int history_lines = 0;
std::size_t history_bytes = 0;

std::size_t HistoryCost(std::size_t length) { return (length + 1) * sizeof(wchar_t); }

// Keeps `line` as the newest line of the history, where it is not the newest already. The oldest
// lines go to make room; a line longer than kLongestSearchedLine is not kept. False where memory
// ran out.
bool KeepInHistory(const std::wstring& line) {
  if (line.size() > kLongestSearchedLine) return true;
  const std::size_t cost = HistoryCost(line.size());
  HistEventW event;
  if (history_w(history, &event, H_FIRST) == 0 && line == event.str) return true;
  // The lines that go, counted from the oldest; the editor drops them as it enters the line, the
  // history's size for that moment being what is left.
  int dropped = 0;
  std::size_t freed = 0;
  for (int found = history_w(history, &event, H_LAST);
       found == 0 &&
       (history_lines - dropped >= kHistoryLines || history_bytes - freed + cost > kHistoryBytes);
       found = history_w(history, &event, H_PREV)) {
    freed += HistoryCost(std::wcslen(event.str));
    ++dropped;
  }
  const int kept = history_lines - dropped + 1;
  const bool entered = history_w(history, &event, H_SETSIZE, kept) == 0 &&
                       history_w(history, &event, H_ENTER, line.c_str()) >= 0;
  history_w(history, &event, H_SETSIZE, kHistoryLines);
  if (!entered) return false;
  history_lines = kept;
  history_bytes += cost - freed;
  return true;
}

// The walk through the history with Up and Down: how many lines back the line shown is (0: the
// line being typed), and the line being typed, kept while an older one is shown. Both start
// afresh with every line.
std::size_t lines_back = 0;
std::wstring typed;

// The line `back` lines before the one being typed, or nullptr where the history ends.
const wchar_t* Recalled(std::size_t back) {
  HistEventW event;
  if (history_w(history, &event, H_FIRST) != 0) return nullptr;
  for (std::size_t i = 1; i < back; ++i) {
    if (history_w(history, &event, H_NEXT) != 0) return nullptr;
  }
  return event.str;
}

// Puts `text` in place of the whole line, the cursor at its end.
void ShowLine(EditLine* el, const wchar_t* text) {
  const LineInfoW* line = el_wline(el);
  el_cursor(el, static_cast<int>(line->lastchar - line->cursor));
  el_wdeletestr(el, static_cast<int>(line->lastchar - line->buffer));
  if (*text != L'\0') el_winsertstr(el, text);
}

// Up and Ctrl-P: the line before the one shown. The line being typed is kept on the way.
unsigned char ShowOlderLine(EditLine* el, int /*ch*/) {
  const wchar_t* older = Recalled(lines_back + 1);
  if (older == nullptr) return CC_REFRESH_BEEP;
  if (lines_back == 0) {
    const LineInfoW* line = el_wline(el);
    try {
      typed.assign(line->buffer, line->lastchar);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return CC_EOF;
    }
  }
  ++lines_back;
  ShowLine(el, older);
  return CC_REFRESH;
}

// Down and Ctrl-N: the line after the one shown, and after the last one recalled the line being
// typed. On the line being typed there is none: it stays as it is.
unsigned char ShowNewerLine(EditLine* el, int /*ch*/) {
  if (lines_back == 0) return CC_REFRESH_BEEP;
  --lines_back;
  const wchar_t* newer = lines_back == 0 ? typed.c_str() : Recalled(lines_back);
  ShowLine(el, newer == nullptr ? L"" : newer);
  return CC_REFRESH;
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

unsigned char Redraw(EditLine* /*el*/, int /*ch*/) { return CC_REFRESH; }

const wchar_t* NoPrompt(EditLine* /*editor*/) { return L""; }

// Whether the line holds anything but blanks, and so is worth keeping in the history.
bool HasCommand(std::wstring_view line) {
  return line.find_first_not_of(L" \t\n") != std::wstring_view::npos;
}

// The keys bound besides libedit's emacs keys, or otherwise.
constexpr std::pair<const wchar_t*, const wchar_t*> kBindings[] = {
    // What other line editors do, and libedit's emacs keys lack or do otherwise.
    {L"^D", L"quavix-end-or-delete"},
    {L"^I", L"ed-insert"},
    {L"^W", L"ed-delete-prev-word"},
    {L"^U", L"vi-kill-line-prev"},
    {L"\\e[H", L"ed-move-to-beg"},
    {L"\\eOH", L"ed-move-to-beg"},
    {L"\\e[1~", L"ed-move-to-beg"},
    {L"\\e[7~", L"ed-move-to-beg"},
    {L"\\e[F", L"ed-move-to-end"},
    {L"\\eOF", L"ed-move-to-end"},
    {L"\\e[4~", L"ed-move-to-end"},
    {L"\\e[8~", L"ed-move-to-end"},
    {L"\\e[3~", L"ed-delete-next-char"},
    {L"\\e[C", L"ed-next-char"},
    {L"\\eOC", L"ed-next-char"},
    {L"\\e[D", L"ed-prev-char"},
    {L"\\eOD", L"ed-prev-char"},
    // What a key's code that no key binds is handed to the editor as.
    {L"^^", L"ed-unassigned"},
    {L"^\\", L"quavix-redraw"},
    // The history, walked so that the line being typed is never lost.
    {L"^P", L"quavix-older-line"},
    {L"\\e[A", L"quavix-older-line"},
    {L"\\eOA", L"quavix-older-line"},
    {L"^N", L"quavix-newer-line"},
    {L"\\e[B", L"quavix-newer-line"},
    {L"\\eOB", L"quavix-newer-line"},
    // libedit's searches by the start of the line, which may bring back a line saved from an
    // earlier one; and its command prompt, from which the keys could be rebound, vi's keys
    // chosen, or another program started.
    {L"\\ep", L"ed-unassigned"},
    {L"\\eP", L"ed-unassigned"},
    {L"\\en", L"ed-unassigned"},
    {L"\\eN", L"ed-unassigned"},
    {L"\\ex", L"ed-unassigned"},
    {L"\\eX", L"ed-unassigned"},
};

// Whether a key's code, Esc first, is one that a key above binds.
bool IsBoundKeyCode(std::wstring_view code) {
  return std::any_of(std::begin(kBindings), std::end(kBindings), [code](const auto& binding) {
    const std::wstring_view key = binding.first;
    return key.starts_with(L"\\e") && key.substr(2) == code.substr(1);
  });
}

bool UseUtf8Locale() {
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
         std::setlocale(LC_CTYPE, "C.utf8") != nullptr;
}

}  // namespace

// libedit asks the terminal for its window's size whenever it starts to read a line, and sets
// its screen up for that size without a bound: every caller of ioctl in the program (libedit and
// the terminal database library) is told the size within the bounds. A definition here stands in
// for the C library's, whether libedit is linked in or loaded.
#if defined(__linux__) && defined(__GLIBC__)
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  std::va_list args;
  va_start(args, request);
  void* const argument = va_arg(args, void*);
  va_end(args);
  const long result = syscall(SYS_ioctl, fd, request, argument);
  if (result == 0 && request == TIOCGWINSZ && argument != nullptr) {
    auto* const window = static_cast<winsize*>(argument);
    window->ws_col = std::min<unsigned short>(window->ws_col, kMaxColumns);
    window->ws_row = std::min<unsigned short>(window->ws_row, kMaxLines);
  }
  return static_cast<int>(result);
}
#endif

bool StartLineEditor() {
  // Without a terminal type the system knows, the editor could not move the cursor; libedit
  // would also complain on standard error. Such a terminal gets plain reads.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  // The terminal database library, too, fails badly where its memory runs out.
  if (!ScreenMemoryIsThere({80, 24})) throw std::bad_alloc();
  char entry[4096];
  if (tgetent(entry, term) != 1) return false;

  // A terminal set to no echo or to single keys belongs to a program that drives it; it gets the
  // bytes it sends answered as before.
  termios found{};
  if (!ReadFoundSettings(found)) return false;
  if ((found.c_lflag & (ECHO | ICANON)) != (ECHO | ICANON)) return false;

  // The editor works on characters, which only a UTF-8 locale gives it for every byte typed:
  // without one it would drop those it cannot show, so the terminal is read plainly.
  if (!UseUtf8Locale()) return false;
  const ScreenSize screen = WindowSize();
  if (screen.columns > kMaxColumns || screen.lines > kMaxLines) return false;
  if (!ScreenMemoryIsThere(screen)) throw std::bad_alloc();

  // libedit's complaints (a binding it could not make) go nowhere where they can: each failure is
  // checked here. Above the standard streams, so that a closed one stays closed.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int quiet_fd = null < 0 ? -1 : fcntl(null, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (null >= 0) close(null);
  FILE* quiet = quiet_fd < 0 ? nullptr : fdopen(quiet_fd, "w");
  if (quiet == nullptr) {
    if (quiet_fd >= 0) close(quiet_fd);
    quiet = stderr;
  }
  editor = el_init("quavix", stdin, stdout, quiet);
  if (editor == nullptr) throw std::bad_alloc();
  edited_screen = Edited(screen);
  // Kept by the terminal database library until the editor ends.
  char* no_area = nullptr;
  cursor_up = tgetstr("up", &no_area);
  clear_below = tgetstr("cd", &no_area);
  // libedit sets the terminal to its "execute" mode already.
  NoteTerminalChanged();
  bool set =
      HoldEditingMode() && el_wset(editor, EL_EDITOR, L"emacs") == 0 &&
      el_wset(editor, EL_PROMPT, NoPrompt) == 0 && el_wset(editor, EL_GETCFN, ReadChar) == 0 &&
      el_wset(editor, EL_ADDFN, L"quavix-end-or-delete", L"end of input or delete", EndOrDelete) ==
          0 &&
      el_wset(editor, EL_ADDFN, L"quavix-older-line", L"the line before", ShowOlderLine) == 0 &&
      el_wset(editor, EL_ADDFN, L"quavix-newer-line", L"the line after", ShowNewerLine) == 0 &&
      el_wset(editor, EL_ADDFN, L"quavix-redraw", L"draw the line again", Redraw) == 0;
  for (const auto& [key, function] : kBindings) {
    set = set && el_wset(editor, EL_BIND, key, function, nullptr) == 0;
  }
  // The characters U+0080 to U+00FF, which libedit's emacs keys take for Meta keys or ignore, are
  // characters like any other.
  for (wchar_t ch = 0x80; ch <= 0xFF; ++ch) {
    const std::array<wchar_t, 2> key = {ch, L'\0'};
    set = set && el_wset(editor, EL_BIND, key.data(), L"ed-insert", nullptr) == 0;
  }

  history = history_winit();
  HistEventW event;
  set = set && history != nullptr && history_w(history, &event, H_SETSIZE, kHistoryLines) == 0 &&
        el_wset(editor, EL_HIST, history_w, history) == 0;
  if (!set) {
    el_end(editor);
    editor = nullptr;
    GiveTerminalBack();
    throw std::bad_alloc();
  }

  // Signals set to be ignored stay ignored: with SIGTSTP so, Ctrl-Z does not stop the program.
  InstallHandler(SIGTSTP, OnSuspend);
  // A resize comes at any moment, also while the editor writes the line.
  InstallRestartingHandler(SIGWINCH, OnResize);
  InstallHandler(SIGCONT, OnContinue);
  return true;
}

std::ptrdiff_t ReadEditedLine(char* buffer, std::size_t size) {
  if (pending_taken == pending.size()) {
    pending.clear();
    pending_taken = 0;
    lines_back = 0;
    typed.clear();
    cursor_was_at_end = true;
    int count = 0;
    // The terminal stays in the editing mode between lines (HoldEditingMode).
    const wchar_t* line = el_wgets(editor, &count);
    if (out_of_memory) throw std::bad_alloc();
    if (line == nullptr || count <= 0) return count < 0 ? -1 : 0;
    drop_line_feed = last_handed == L'\r';
    const std::wstring_view text(line, static_cast<std::size_t>(count));
    if (HasCommand(text)) {
      std::wstring entry(text);
      if (entry.ends_with(L'\n')) entry.pop_back();
      if (!KeepInHistory(entry)) throw std::bad_alloc();
    }
    AppendBytes(text, pending);
  }
  const std::size_t n = std::min(size, pending.size() - pending_taken);
  std::copy_n(pending.data() + pending_taken, n, buffer);
  pending_taken += n;
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace quavix::os
