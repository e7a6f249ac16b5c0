/*
 * Runs a program's output through a libvterm terminal and reads the resulting screen back as UTF-8
 * text. Feed drives the parser, which calls back into Bell and PushLine; these pass the event to
 * the TerminalScreen registered as user data. Rows still in the window are read from libvterm on
 * demand, while scrolled rows are kept here as text.
 */
#include "terminal_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace quavix::testing {
namespace {

void AppendUtf8(std::uint32_t ch, std::string& out) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC: its top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// The text of `count` cells, a wide character once and an empty cell as a blank, without the
// blanks at the end.
std::string CellsText(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int column = 0; column < count;) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        AppendUtf8(cell.chars[i], text);
      }
    }
    // A wide character has width 2, so the step passes over the second cell it covers. A width of
    // 0 still moves on by 1, or the loop would not end.
    column += cell.width > 0 ? cell.width : 1;
  }
  // For a row of blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int PushLine(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<TerminalScreen*>(user)->Scrolled(CellsText(cells, columns));
  return 1;
}

int Bell(void* user) {
  static_cast<TerminalScreen*>(user)->Rang();
  return 1;
}

// The slots go by position. The last one, for taking rows back from the scrollback, is null, so a
// window made taller gets none back from scrolled_.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, nullptr, Bell, nullptr, PushLine, nullptr,
};

VTermScreen* ScreenOf(VTerm* vterm) { return vterm_obtain_screen(vterm); }

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns) : vterm_(vterm_new(rows, columns)) {
  if (vterm_ == nullptr) throw std::runtime_error("libvterm: no terminal");
  vterm_set_utf8(vterm_, 1);
  VTermScreen* screen = ScreenOf(vterm_);
  // libvterm holds on to `this` for the callbacks, so the object must stay at one address while
  // the terminal lives.
  vterm_screen_set_callbacks(screen, &kCallbacks, this);
  vterm_screen_reset(screen, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vterm_); }

void TerminalScreen::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(ScreenOf(vterm_));
}

void TerminalScreen::Resize(int rows, int columns) { vterm_set_size(vterm_, rows, columns); }

int TerminalScreen::Rows() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  return rows;
}

int TerminalScreen::Columns() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  return columns;
}

std::string TerminalScreen::Row(int row) const {
  const int columns = Columns();
  // The cells start zeroed, so one that libvterm does not fill reads as a blank.
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    vterm_screen_get_cell(ScreenOf(vterm_), VTermPos{row, column},
                          &cells[static_cast<std::size_t>(column)]);
  }
  return CellsText(cells.data(), columns);
}

// Empty rows above the last filled one stay as a bare '\n', which keeps row positions; a blank
// screen gives an empty string.
std::string TerminalScreen::Text() const {
  std::vector<std::string> rows;
  for (int row = 0; row < Rows(); ++row) rows.push_back(Row(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + '\n';
  return text;
}

std::string TerminalScreen::TextWithScrolledRows() const {
  std::string text;
  for (const std::string& row : scrolled_) text += row + '\n';
  return text + Text();
}

int TerminalScreen::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row;
}

int TerminalScreen::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col;
}

}  // namespace quavix::testing
