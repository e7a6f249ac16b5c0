#include "system/terminal_editor_posix.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "system/signals_posix.h"
#include "system/stream_write_posix.h"
#include "system/terminal_session_posix.h"

namespace quavix::os {
namespace {

// The most read from the terminal at once.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

// Buffers grown beyond this by a long line or a paste are given back once they are empty.
constexpr std::size_t kKeptCapacity = std::size_t{64} * 1024;

struct TerminalEditor {
  LineEditor editor;
  // The keys of the last read not yet fed to the editor, what the editor has to draw, and the
  // bytes of lines handed on that the console layer has not taken yet.
  std::string keys;
  std::size_t keys_taken = 0;
  std::string draw;
  std::string lines;
  std::size_t lines_taken = 0;
  bool ended = false;
  ScreenWrite write = nullptr;
  // Whether the terminal turns a line feed into CR LF itself, as its output settings tell.
  bool adds_cr = false;
};
TerminalEditor terminal;

void Release(std::string& buffer) {
  buffer.clear();
  if (buffer.capacity() > kKeptCapacity) buffer.shrink_to_fit();
}

// Leaves out the CR of each CR LF where the terminal puts it in itself, so that the terminal sends
// on one CR LF, as it does for the program's answers.
void LeaveOutAddedCr(std::string& draw) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < draw.size(); ++i) {
    if (draw[i] == '\r' && i + 1 < draw.size() && draw[i + 1] == '\n') continue;
    draw[kept++] = draw[i];
  }
  draw.resize(kept);
}

// Writes what the editor has drawn. A request to end stops the write; a failure is kept by the
// output, where the answer of the line reports it, so that editing goes on to the line's end.
Status WriteDrawing() {
  if (terminal.adds_cr) LeaveOutAddedCr(terminal.draw);
  std::string_view rest = terminal.draw;
  const Status status = terminal.write(rest);
  Release(terminal.draw);
  return status.kind == Status::kStopped ? status : Status{};
}

// The size of the window, 80 by 24 where the terminal tells none.
ScreenSize WindowSize() {
  ScreenSize size;
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    if (window.ws_col != 0) size.columns = window.ws_col;
    if (window.ws_row != 0) size.rows = window.ws_row;
  }
  return size;
}

// Feeds the keys read to the editor, draws, and hands on a line that ended or a head cut off.
Status FeedEditor() {
  const std::string_view rest = std::string_view(terminal.keys).substr(terminal.keys_taken);
  const Fed fed = FeedKeys(terminal.editor, rest, terminal.draw);
  terminal.keys_taken += fed.taken;
  if (fed.kind == Fed::kEnd) terminal.ended = true;
  if (fed.kind == Fed::kLine || fed.kind == Fed::kPart) {
    Release(terminal.lines);
    terminal.lines.assign(LineText(terminal.editor));
    if (fed.kind == Fed::kLine) terminal.lines.push_back('\n');
    terminal.lines_taken = 0;
    NextLine(terminal.editor);
    // The drawing goes with the line's answer.
    return {};
  }
  return WriteDrawing();
}

// Reads the keys the terminal has, up to kReadSize: a terminal passes a paste on a few KiB a read,
// and the editor draws once for all the keys it is given at once. The count of the first read,
// or the bytes read where later ones stop.
ssize_t ReadKeys() {
  terminal.keys.resize(kReadSize);
  terminal.keys_taken = 0;
  ssize_t n = read(STDIN_FILENO, terminal.keys.data(), kReadSize);
  std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  while (n > 0 && size < kReadSize &&
         WaitFor(STDIN_FILENO, Ready::kToRead, std::chrono::milliseconds(0)) == Wait::kReady) {
    n = read(STDIN_FILENO, terminal.keys.data() + size, kReadSize - size);
    if (n > 0) size += static_cast<std::size_t>(n);
  }
  terminal.keys.resize(size);
  return size > 0 ? static_cast<ssize_t>(size) : n;
}

// After a stop the screen may show anything: the line is drawn anew, for the window's size now.
void DrawAfterWait(const KeyWait& waited) {
  if (waited.resumed) {
    std::string unseen;
    SetScreenSize(terminal.editor, WindowSize(), unseen);
    DrawAgain(terminal.editor, terminal.draw);
  } else if (waited.resized) {
    SetScreenSize(terminal.editor, WindowSize(), terminal.draw);
  }
}

// Waits for keys, draws what the wait calls for, and reads the keys there. A terminal that hung up
// ends the input.
Status WaitAndReadKeys() {
  const KeyWait waited = WaitForKey();
  if (waited.status.kind != Status::kOk) return waited.status;
  DrawAfterWait(waited);
  const Status drawn = WriteDrawing();
  if (drawn.kind != Status::kOk || !waited.keys) return drawn;
  const ssize_t n = ReadKeys();
  if (n == 0) terminal.ended = true;
  if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Failed(errno);
  return {};
}

}  // namespace

void StartTerminalEditor(const termios& found, ScreenWrite write) {
  terminal.write = write;
  terminal.adds_cr = (found.c_oflag & (OPOST | ONLCR | OCRNL)) == (OPOST | ONLCR);
  termios mode = found;
  // Every key reaches the editor as typed, CR too; the kernel keeps the signal keys and the flow
  // control.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  std::string none;
  SetScreenSize(terminal.editor, WindowSize(), none);
  StartTerminalSession(mode, true);
}

bool TerminalEditorHolds() {
  return terminal.lines_taken < terminal.lines.size() || terminal.keys_taken < terminal.keys.size();
}

Status WriteAfterDrawing(std::string_view& bytes) {
  if (terminal.draw.empty()) return terminal.write(bytes);
  if (terminal.adds_cr) LeaveOutAddedCr(terminal.draw);
  const std::size_t drawn = terminal.draw.size();
  terminal.draw.append(bytes);
  std::string_view rest = terminal.draw;
  const Status status = terminal.write(rest);
  const std::size_t written = terminal.draw.size() - rest.size();
  bytes.remove_prefix(written > drawn ? written - drawn : 0);
  terminal.draw.erase(0, written);
  terminal.draw.resize(written >= drawn ? 0 : drawn - written);
  if (terminal.draw.empty()) Release(terminal.draw);
  return status;
}

Read ReadTerminalEditor(char* buffer, std::size_t size) {
  while (true) {
    if (terminal.lines_taken < terminal.lines.size()) {
      const std::size_t n = std::min(size, terminal.lines.size() - terminal.lines_taken);
      std::copy_n(terminal.lines.data() + terminal.lines_taken, n, buffer);
      terminal.lines_taken += n;
      if (terminal.lines_taken == terminal.lines.size()) Release(terminal.lines);
      return {{}, n};
    }
    if (terminal.ended) return {};
    // Between two calls of the editor, which stops early after costly work.
    if (StopSignal() != 0) return {{Status::kStopped}};
    const Status status =
        terminal.keys_taken < terminal.keys.size() ? FeedEditor() : WaitAndReadKeys();
    if (status.kind != Status::kOk) return {status};
  }
}

}  // namespace quavix::os
