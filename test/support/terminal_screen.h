// A terminal's screen as a terminal emulator shows it: the bytes a program writes to its terminal
// go through libvterm, and the tests read the rows, the cursor and the bells from there, not the
// bytes themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;

namespace quavix::testing {

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // What the program wrote, in the order it wrote it.
  void Feed(std::string_view bytes);
  // The window made another size, as a terminal that does not rewrap its rows does it.
  void Resize(int rows, int columns);

  int Rows() const;
  int Columns() const;
  // The text of a row in UTF-8, a wide character once, without the blanks at its end.
  std::string Row(int row) const;
  // Every row of the window, the empty ones at the bottom left out, each ended by '\n'.
  std::string Text() const;
  // The rows that scrolled off the top, oldest first.
  const std::vector<std::string>& ScrolledRows() const { return scrolled_; }
  // The rows that scrolled off the top, oldest first, then those of Text().
  std::string TextWithScrolledRows() const;
  int CursorRow() const;
  int CursorColumn() const;
  // How many times the bell rang.
  int Bells() const { return bells_; }

  // For libvterm's callbacks.
  void Scrolled(std::string row) { scrolled_.push_back(std::move(row)); }
  void Rang() { ++bells_; }

 private:
  VTerm* vterm_;
  std::vector<std::string> scrolled_;
  int bells_ = 0;
};

}  // namespace quavix::testing
