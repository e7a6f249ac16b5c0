// The line editor against a simple model of the line (a list of characters and a cursor), over
// the keys the model knows: each line handed over at Enter is the model's, and the screen that
// the editor's drawing gives a terminal emulator of the fuzzed size shows the model's line laid
// out at that width, with the cursor where the model has it. The input's first two bytes give
// the window's size; each further byte is a key, a resize or a paste, and bit 6 ends a read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/line_editor.h"
#include "terminal_screen.h"

namespace {

using quavix::Fed;
using quavix::testing::TerminalScreen;

struct Char {
  std::string_view bytes;
  int width;
  bool word;
};

constexpr Char kChars[] = {
    {"a", 1, true},
    {"Z", 1, true},
    {"5", 1, true},
    {" ", 1, false},
    {"+", 1, false},
    {".", 1, true},
    {"\xc3\xa9", 1, true},          // é
    {"\xe4\xb8\xad", 2, true},      // a wide CJK character
    {"\xf0\x9f\x98\x80", 2, true},  // a wide emoji, 4 bytes
    {"e\xcc\x81", 1, true},         // e and a combining acute accent
};
constexpr std::size_t kCharKeys = sizeof(kChars) / sizeof(kChars[0]);

enum Op : std::uint8_t {
  kBackspace = kCharKeys,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kCtrlA,
  kCtrlE,
  kCtrlK,
  kCtrlU,
  kCtrlY,
  kCtrlT,
  kCtrlW,
  kAltB,
  kAltF,
  kAltD,
  kEnter,
  kResize,
  kPaste,
  kCtrlB,
  kCtrlF,
  // Keys the model does not follow: after them it takes the editor's line and kill text.
  kCtrlR,
  kCtrlG,
  kEscape,  // at the end of a read
  kUp,
  kDown,
  kOps,
};

constexpr std::string_view kKeyBytes[] = {
    "\x7f",
    "\x1b[3~",
    "\x1b[D",
    "\x1b[C",
    "\x1b[H",
    "\x1b[F",
    "\x01",
    "\x05",
    "\x0b",
    "\x15",
    "\x19",
    "\x14",
    "\x17",
    "\x1b"
    "b",
    "\x1b"
    "f",
    "\x1b"
    "d",
    "\r",
    "",
    "",
    "\x02",
    "\x06",
    "\x12",
    "\x07",
    "\x1b",
    "\x1b[A",
    "\x1b[B",
};

// QUAVIX_FUZZ_TRACE=1 shows the keys fed and the bytes drawn, for a finding.
void Trace(const char* what, std::string_view bytes) {
  static const bool on = std::getenv("QUAVIX_FUZZ_TRACE") != nullptr;
  if (!on) return;
  std::string text;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      text += ch;
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  std::fprintf(stderr, "%s %s\n", what, text.c_str());
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_line_editor: %s\n", what);
  std::abort();
}

struct Model {
  std::vector<Char> line;
  std::size_t cursor = 0;
  std::vector<Char> kill;

  std::size_t NextWordEnd(std::size_t at) const {
    while (at < line.size() && !line[at].word) ++at;
    while (at < line.size() && line[at].word) ++at;
    return at;
  }
  std::size_t PrevWordStart(std::size_t at) const {
    while (at > 0 && !line[at - 1].word) --at;
    while (at > 0 && line[at - 1].word) --at;
    return at;
  }
  void Kill(std::size_t from, std::size_t to) {
    if (from >= to) return;
    kill.assign(line.begin() + static_cast<std::ptrdiff_t>(from),
                line.begin() + static_cast<std::ptrdiff_t>(to));
    line.erase(line.begin() + static_cast<std::ptrdiff_t>(from),
               line.begin() + static_cast<std::ptrdiff_t>(to));
    cursor = from;
  }
  void Insert(const std::vector<Char>& chars) {
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(cursor), chars.begin(), chars.end());
    cursor += chars.size();
  }
  // The characters of a text made of those of kChars and x; false for another text (a lone mark
  // that Alt took the base of, for instance).
  static bool Parse(std::string_view text, std::vector<Char>& chars) {
    chars.clear();
    while (!text.empty()) {
      Char found{"", 0, false};
      for (const Char& c : kChars) {
        if (text.substr(0, c.bytes.size()) == c.bytes && c.bytes.size() > found.bytes.size()) {
          found = c;
        }
      }
      if (found.bytes.empty() && text[0] == 'x') found = Char{"x", 1, true};
      if (found.bytes.empty()) return false;
      chars.push_back(found);
      text.remove_prefix(found.bytes.size());
    }
    return true;
  }

  // The editor's line, cursor and kill text, after keys the model does not follow.
  bool Take(const quavix::LineEditor& editor) {
    // Alt and digits repeat a key up to a million times: such a line is too long to follow.
    if (editor.line.size() > 8000 || editor.kill.size() > 8000) return false;
    std::vector<Char> before;
    return Parse(editor.line, line) &&
           Parse(std::string_view(editor.line).substr(0, editor.cursor), before) &&
           Parse(editor.kill, kill) && (cursor = before.size(), true);
  }

  std::string Text() const {
    std::string text;
    for (const Char& c : line) text += c.bytes;
    return text;
  }

  void Key(std::uint8_t op) {
    if (op < kCharKeys) return Insert({kChars[op]});
    if (op == kPaste) return Insert({Char{"x", 1, true}});
    switch (op) {
      case kBackspace:
        if (cursor > 0) line.erase(line.begin() + static_cast<std::ptrdiff_t>(--cursor));
        break;
      case kDelete:
        if (cursor < line.size()) {
          line.erase(line.begin() + static_cast<std::ptrdiff_t>(cursor));
        }
        break;
      case kLeft:
      case kCtrlB:
        if (cursor > 0) --cursor;
        break;
      case kRight:
      case kCtrlF:
        if (cursor < line.size()) ++cursor;
        break;
      case kHome:
      case kCtrlA:
        cursor = 0;
        break;
      case kEnd:
      case kCtrlE:
        cursor = line.size();
        break;
      case kCtrlK:
        Kill(cursor, line.size());
        break;
      case kCtrlU:
        Kill(0, cursor);
        break;
      case kCtrlY:
        Insert(kill);
        break;
      case kCtrlT: {
        if (cursor == 0 || line.size() < 2) break;
        const std::size_t middle = cursor == line.size() ? cursor - 1 : cursor;
        std::swap(line[middle - 1], line[middle]);
        cursor = middle + 1;
        break;
      }
      case kCtrlW:
        Kill(PrevWordStart(cursor), cursor);
        break;
      case kAltB:
        cursor = PrevWordStart(cursor);
        break;
      case kAltF:
        cursor = NextWordEnd(cursor);
        break;
      case kAltD: {
        const std::size_t at = cursor;
        Kill(at, NextWordEnd(at));
        break;
      }
      default:
        break;
    }
  }

  // The rows of the line at `columns`, and where the cursor is.
  std::vector<std::string> Layout(int columns, int& cursor_row, int& cursor_column) const {
    std::vector<std::string> rows(1);
    int column = 0;
    cursor_row = -1;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i == line.size()) {
        if (cursor_row < 0) cursor_row = static_cast<int>(rows.size()) - 1, cursor_column = column;
        break;
      }
      const Char& c = line[i];
      const int width = c.width > columns ? 1 : c.width;
      if (column + width > columns) {
        rows.emplace_back();
        column = 0;
      }
      if (i == cursor) cursor_row = static_cast<int>(rows.size()) - 1, cursor_column = column;
      rows.back() += c.width > columns ? "?" : std::string(c.bytes);
      column += width;
      if (column == columns) {
        rows.emplace_back();
        column = 0;
      }
    }
    for (std::string& row : rows) {
      while (!row.empty() && row.back() == ' ') row.pop_back();
    }
    return rows;
  }
};

struct Run {
  int columns;
  int rows;
  quavix::LineEditor editor;
  std::unique_ptr<TerminalScreen> screen;
  Model model;
  std::string keys;
  std::vector<std::string> lines;  // the model's lines that `keys` end
  bool unsure = false;             // a key the model does not follow came since the last read
  bool lost = false;               // the model cannot go on
  std::string draw;

  Run(int c, int r) : columns(c), rows(r), screen(std::make_unique<TerminalScreen>(r, c)) {
    SetScreenSize(editor, quavix::ScreenSize{c, r}, draw);
    draw.clear();
  }

  // What the screen and the model show, for a finding.
  void Report(const std::vector<std::string>& layout, int cursor_row, int cursor_column) const {
    std::fprintf(stderr, "window %dx%d, screen cursor %d,%d, model cursor %d,%d\n", columns, rows,
                 screen->CursorRow(), screen->CursorColumn(), cursor_row, cursor_column);
    for (int row = 0; row < rows; ++row)
      std::fprintf(stderr, "screen |%s|\n", screen->Row(row).c_str());
    for (const std::string& row : layout) std::fprintf(stderr, "model  |%s|\n", row.c_str());
  }

  void CheckScreen() {
    int cursor_row = 0;
    int cursor_column = 0;
    const std::vector<std::string> layout = model.Layout(columns, cursor_row, cursor_column);
    const auto check = [&](bool ok, const char* what) {
      if (!ok) Report(layout, cursor_row, cursor_column);
      Check(ok, what);
    };
    check(screen->CursorColumn() == cursor_column, "cursor column");
    const int shift = cursor_row - screen->CursorRow();
    for (int row = 0; row < rows; ++row) {
      const int laid = row + shift;
      if (laid < 0) continue;
      const std::string shown = screen->Row(row);
      if (laid == static_cast<int>(layout.size()) && editor.search.on) {
        check(shown.empty() || shown.substr(0, 3) == "bck", "the search row");
      } else if (laid >= static_cast<int>(layout.size())) {
        check(shown.empty(), "a row below the line not blank");
      } else {
        check(shown == layout[static_cast<std::size_t>(laid)], "a row of the line");
      }
    }
  }

  void Flush() {
    std::string_view rest = keys;
    std::size_t line = 0;
    while (!rest.empty()) {
      draw.clear();
      const Fed fed = FeedKeys(editor, rest, draw);
      Trace("keys", rest.substr(0, fed.taken));
      Trace("draw", draw);
      screen->Feed(draw);
      rest.remove_prefix(fed.taken);
      Check(fed.kind == Fed::kMore || fed.kind == Fed::kLine, "an end or a part");
      if (fed.kind != Fed::kLine) continue;
      // Where the model does not follow the keys, it does not know the lines either.
      Check(unsure || line < lines.size(), "a line more");
      if (!unsure) Check(quavix::LineText(editor) == lines[line++], "the line handed over");
      quavix::NextLine(editor);
    }
    Check(unsure || line == lines.size(), "a line not handed over");
    keys.clear();
    lines.clear();
    if ((unsure && !model.Take(editor)) || editor.line.size() > 8000) {
      lost = true;  // the model cannot follow this line
      return;
    }
    // In the search, keys go to its text; after the Esc key, the next one is Alt.
    unsure = editor.search.on || editor.alt_next || editor.counting;
    CheckScreen();
  }

  // A key for the editor and the model.
  void Key(std::uint8_t op, std::string_view bytes) {
    keys += bytes;
    unsure = unsure || op >= kCtrlR;
    if (op == kEnter) {
      lines.push_back(model.Text());
      model.line.clear();
      model.cursor = 0;
    } else {
      model.Key(op);
    }
  }

  void Resize(int c, int r) {
    Flush();
    if (lost) return;
    columns = c;
    rows = r;
    // A new screen of the size, with the cursor where a terminal that does not rewrap its rows
    // keeps it: libvterm's own resize fails on some sizes.
    const int row = std::min(screen->CursorRow(), r - 1);
    const int column = std::min(screen->CursorColumn(), c - 1);
    screen = std::make_unique<TerminalScreen>(r, c);
    screen->Feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
    draw.clear();
    SetScreenSize(editor, quavix::ScreenSize{c, r}, draw);
    Trace("resize", std::to_string(c) + "x" + std::to_string(r));
    Trace("draw", draw);
    screen->Feed(draw);
    CheckScreen();
  }
};

// The fuzzed width, 3 columns or more: libvterm 0.1.4 takes a CR LF after a row filled by one
// character (any at 1 column, a wide one at 2) as two line ends when the screen scrolls.
int Columns(std::uint8_t byte) { return 3 + byte % 38; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  Run run(Columns(data[0]), 1 + data[1] % 12);
  for (std::size_t i = 2; i < size; ++i) {
    const std::uint8_t byte = data[i];
    const auto op = static_cast<std::uint8_t>((byte & 0x3F) % kOps);
    if (op == kResize) {
      if (i + 1 >= size) break;
      const std::uint8_t next = data[++i];
      run.Resize(Columns(next & 0x1F), 1 + (next >> 5) * 2);
      if (run.lost) return 0;
      continue;
    }
    if (op == kPaste) {
      for (int k = 0; k < 30; ++k) run.Key(kPaste, "x");
    } else if (op < kCharKeys) {
      run.Key(op, kChars[op].bytes);
    } else {
      run.Key(op, kKeyBytes[op - kCharKeys]);
    }
    if ((byte & 0x40) != 0 || op == kEscape) run.Flush();
    if (run.lost) return 0;
    // Ctrl-U and Ctrl-Y double a line in a few keys: the model stays small.
    if (run.model.line.size() > 2000) break;
  }
  if (!run.lost) run.Flush();
  return 0;
}
