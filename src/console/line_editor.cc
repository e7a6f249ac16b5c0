#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <limits>

#include "console/line_chars.h"

namespace quavix {
namespace {

constexpr std::uint32_t kMaxCount = 1000000;
// After a search step that looked at this many bytes, or edits in the middle of a long line that
// moved this many, FeedKeys hands back before the next key.
constexpr std::size_t kCostlySearch = std::size_t{64} << 10;
constexpr std::size_t kCostlyEdits = std::size_t{64} << 20;
// A line longer than this is given its memory back when the next line starts.
constexpr std::size_t kKeptCapacity = std::size_t{64} << 10;
// The search text is no longer than the longest line the history keeps.
constexpr std::size_t kMaxSearchText = kHistoryLineChars * 4;

constexpr char kCtrlA = 0x01, kCtrlB = 0x02, kCtrlD = 0x04, kCtrlE = 0x05, kCtrlF = 0x06,
               kCtrlG = 0x07, kCtrlH = 0x08, kCtrlK = 0x0B, kCtrlL = 0x0C, kCtrlN = 0x0E,
               kCtrlO = 0x0F, kCtrlP = 0x10, kCtrlR = 0x12, kCtrlT = 0x14, kCtrlU = 0x15,
               kCtrlW = 0x17, kCtrlX = 0x18, kCtrlY = 0x19, kCtrlBracket = 0x1D,
               kCtrlUnderscore = 0x1F, kDel = 0x7F;

enum class Outcome : std::uint8_t { kNone, kLine, kPart, kEnd };

// ---- The line and its edits ----

void Changed(LineEditor& e, std::size_t from) {
  e.changed_from = e.changed ? std::min(e.changed_from, from) : from;
  e.changed = true;
}

// Inserts `text` at the cursor; false when the line reached the cap and not all of it went in
// (`cut`: what fits goes in; else nothing).
bool Insert(LineEditor& e, std::string_view text, bool cut = false) {
  const std::size_t room = e.line.size() < e.line_cap ? e.line_cap - e.line.size() : 0;
  const bool whole = text.size() <= room;
  if (!whole) text = cut ? text.substr(0, room) : std::string_view();
  if (text.empty()) return whole;
  Changed(e, e.cursor);
  e.edit_work += e.line.size() - e.cursor;
  e.line.insert(e.cursor, text);
  if (e.mark > e.cursor) e.mark += text.size();
  e.cursor += text.size();
  return whole;
}

void Erase(LineEditor& e, std::size_t from, std::size_t to) {
  if (from >= to) return;
  Changed(e, from);
  e.edit_work += e.line.size() - to;
  e.line.erase(from, to - from);
  const std::size_t gone = to - from;
  if (e.mark >= to) {
    e.mark -= gone;
  } else if (e.mark > from) {
    e.mark = from;
  }
  if (e.cursor >= to) {
    e.cursor -= gone;
  } else if (e.cursor > from) {
    e.cursor = from;
  }
}

void Kill(LineEditor& e, std::size_t from, std::size_t to) {
  if (from >= to) return;
  e.kill.assign(e.line, from, to - from);
  Erase(e, from, to);
}

// Replaces the whole line, keeping what it shares with the old one from being drawn again.
void SetLine(LineEditor& e, std::string_view text, std::size_t cursor) {
  const auto same = std::mismatch(e.line.begin(), e.line.end(), text.begin(), text.end());
  const auto from = static_cast<std::size_t>(same.first - e.line.begin());
  if (from != e.line.size() || text.size() != e.line.size()) Changed(e, from);
  e.edit_work += text.size();
  e.line.assign(text);
  e.cursor = std::min(cursor, e.line.size());
  e.mark = 0;
}

bool WordAt(const std::string& line, std::size_t at) {
  const Unit unit = UnitAt(line, at);
  return IsWordChar(unit.code, unit.raw);
}

std::size_t NextWordEnd(const std::string& line, std::size_t at) {
  while (at < line.size() && !WordAt(line, at)) at = NextChar(line, at);
  while (at < line.size() && WordAt(line, at)) at = NextChar(line, at);
  return at;
}

std::size_t PrevWordStart(const std::string& line, std::size_t at) {
  while (at > 0 && !WordAt(line, CharStartBefore(line, at))) at = CharStartBefore(line, at);
  while (at > 0 && WordAt(line, CharStartBefore(line, at))) at = CharStartBefore(line, at);
  return at;
}

// The start of the character that holds byte `at` (found from the line's start: rare keys only).
std::size_t CharStartAt(const std::string& line, std::size_t at) {
  at = std::min(at, line.size());
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t next = NextChar(line, start);
    if (next > at) break;
    start = next;
  }
  return start;
}

// Letter case of ASCII and Latin-1 letters, changed in place.
enum class Case : std::uint8_t { kUpper, kLower };

void SetCase(LineEditor& e, std::size_t at, Case to) {
  const Unit unit = UnitAt(e.line, at);
  if (unit.raw) return;
  const char32_t c = unit.code;
  const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
  if ((to == Case::kUpper && !lower) || (to == Case::kLower && !upper)) return;
  const std::size_t byte = at + unit.size - 1;  // the flip is in the last byte in both forms
  e.line[byte] = static_cast<char>(e.line[byte] ^ 0x20);
  Changed(e, at);
}

// ---- The history walk ----

bool ShowHistoryLine(LineEditor& e, std::size_t index) {
  const std::size_t newest = e.history.lines.size();
  if (index > newest) return false;
  if (e.shown == newest && index != newest) {
    e.typed = e.line;
    e.typed_cursor = e.cursor;
    e.walked = true;
  }
  e.shown = index;
  if (index == newest) {
    SetLine(e, e.typed, e.typed_cursor);
    e.walked = false;
    e.typed.clear();
  } else {
    const std::string& text = e.history.lines[index].text;
    SetLine(e, text, text.size());
  }
  return true;
}

// ---- Ctrl-R ----

void SearchShow(LineEditor& e, const HistoryMatch& match) {
  e.search.found = true;
  e.search.failed = false;
  e.search.match = match;
  const std::string& text = e.history.lines[match.line].text;
  SetLine(e, text, CharStartAt(text, match.at));
}

// Looks from `line`, byte `from`, for the search text.
void SearchFrom(LineEditor& e, std::size_t line, std::size_t from) {
  e.status_changed = true;
  const auto match =
      FindInHistory(e.history, e.search.text, line, from, e.search_work, e.search.table);
  if (match) {
    SearchShow(e, *match);
  } else {
    e.search.failed = true;
    e.bell = true;
  }
}

// The text grew or shrank: the match shown still holds it, or one further on.
void SearchAgain(LineEditor& e) {
  LineSearch& s = e.search;
  if (s.text.empty()) {
    s.failed = false;
    e.status_changed = true;
    return;
  }
  if (s.found) {
    const std::string& text = e.history.lines[s.match.line].text;
    if (text.compare(s.match.at, s.text.size(), s.text) == 0) {
      s.failed = false;
      SearchShow(e, s.match);
      e.status_changed = true;
      return;
    }
    SearchFrom(e, s.match.line, s.match.at + 1);
  } else if (!e.history.lines.empty()) {
    SearchFrom(e, e.history.lines.size() - 1, 0);
  } else {
    s.failed = true;
    e.bell = true;
    e.status_changed = true;
  }
}

void SearchStart(LineEditor& e) {
  LineSearch& s = e.search;
  s.on = true;
  s.found = false;
  s.failed = false;
  s.text.clear();
  s.saved_line = e.line;
  s.saved_cursor = e.cursor;
  e.status_changed = true;
}

// Ends the search; the line found (if any) is then the line typed.
void SearchEnd(LineEditor& e) {
  if (e.search.found) {
    e.shown = e.history.lines.size();
    e.walked = false;
    e.typed.clear();
  }
  e.search.on = false;
  e.search.saved_line.clear();
  e.search.saved_line.shrink_to_fit();
  e.status_changed = true;
}

void SearchAdd(LineEditor& e, std::string_view text) {
  LineSearch& s = e.search;
  if (s.text.size() + text.size() > kMaxSearchText) {
    e.bell = true;
    return;
  }
  s.text.append(text);
  if (s.failed) {
    e.bell = true;  // a longer text is found nowhere the shorter one is not
    e.status_changed = true;
    return;
  }
  SearchAgain(e);
}

// Ctrl-R in the search: an older line that holds the text.
void SearchOlder(LineEditor& e) {
  LineSearch& s = e.search;
  if (s.failed) {
    e.bell = true;
  } else if (s.text.empty()) {
    return;
  } else if (!s.found) {
    SearchAgain(e);
  } else if (s.match.line == 0) {
    s.failed = true;
    e.bell = true;
    e.status_changed = true;
  } else {
    SearchFrom(e, s.match.line - 1, 0);
  }
}

// Backspace in the search: the text back one character.
void SearchBack(LineEditor& e) {
  LineSearch& s = e.search;
  if (s.text.empty()) {
    e.bell = true;
    return;
  }
  s.text.resize(CharStartBefore(s.text, s.text.size()));
  s.failed = false;
  SearchAgain(e);
}

// What a key does in the search; false when it ends the search and does its own work then.
bool SearchKey(LineEditor& e, const Key& key, std::string_view keys, Outcome& outcome) {
  LineSearch& s = e.search;
  if (key.kind == Key::kText && !key.alt) {
    SearchAdd(e, keys.substr(key.start, key.size));
    return true;
  }
  if (key.kind == Key::kEscape && !key.alt) {
    SearchEnd(e);
    return true;
  }
  if (key.kind != Key::kControl || key.alt) {
    SearchEnd(e);
    return false;
  }
  switch (static_cast<char>(key.code)) {
    case kCtrlR:
      SearchOlder(e);
      return true;
    case kDel:
    case kCtrlH:
      SearchBack(e);
      return true;
    case kCtrlW:
      if (s.found && !s.failed) {
        const std::size_t from = s.match.at + s.text.size();
        std::size_t to = from;
        while (to < e.line.size() && WordAt(e.line, to)) to = NextChar(e.line, to);
        if (to > from) SearchAdd(e, std::string(e.line, from, to - from));
      }
      return true;
    case kCtrlG:
      SetLine(e, s.saved_line, s.saved_cursor);
      s.found = false;
      SearchEnd(e);
      return true;
    case '\r':
    case '\n':
      SearchEnd(e);
      outcome = Outcome::kLine;
      return true;
    default:
      SearchEnd(e);
      return false;
  }
}

// ---- Keys ----

std::size_t Back(const LineEditor& e, std::uint32_t times) {
  std::size_t at = e.cursor;
  for (std::uint32_t i = 0; i < times && at > 0; ++i) at = CharStartBefore(e.line, at);
  return at;
}

std::size_t Forward(const LineEditor& e, std::uint32_t times) {
  std::size_t at = e.cursor;
  for (std::uint32_t i = 0; i < times && at < e.line.size(); ++i) at = NextChar(e.line, at);
  return at;
}

std::size_t WordsBack(const LineEditor& e, std::uint32_t times) {
  std::size_t at = e.cursor;
  for (std::uint32_t i = 0; i < times; ++i) at = PrevWordStart(e.line, at);
  return at;
}

std::size_t WordsForward(const LineEditor& e, std::uint32_t times) {
  std::size_t at = e.cursor;
  for (std::uint32_t i = 0; i < times; ++i) at = NextWordEnd(e.line, at);
  return at;
}

// Puts in `text` `times` over; kPart when the line reached the cap.
Outcome InsertTimes(LineEditor& e, std::string_view text, std::uint32_t times) {
  if (times == 1) return Insert(e, text) ? Outcome::kNone : Outcome::kPart;
  std::string many;
  for (std::uint32_t i = 0; i < times && many.size() <= e.line_cap; ++i) many += text;
  return Insert(e, many, true) ? Outcome::kNone : Outcome::kPart;
}

// Alt-C, Alt-L, Alt-U: the rest of the word capitalised, in lower or in upper case.
enum class WordCase : std::uint8_t { kCapital, kLower, kUpper };

void ChangeCase(LineEditor& e, WordCase how, std::uint32_t times) {
  std::size_t at = e.cursor;
  for (std::uint32_t i = 0; i < times && at < e.line.size(); ++i) {
    while (at < e.line.size() && !WordAt(e.line, at)) at = NextChar(e.line, at);
    bool first = true;
    while (at < e.line.size() && WordAt(e.line, at)) {
      const bool upper = how == WordCase::kUpper || (how == WordCase::kCapital && first);
      SetCase(e, at, upper ? Case::kUpper : Case::kLower);
      first = false;
      at = NextChar(e.line, at);
    }
  }
  e.cursor = at;
}

// Ctrl-T: the character before the cursor and the one under it (the last two at the end) swap.
void Transpose(LineEditor& e, std::uint32_t times) {
  std::string& line = e.line;
  for (std::uint32_t i = 0; i < times; ++i) {
    if (e.cursor == 0) {
      e.bell = true;
      return;
    }
    std::size_t middle = e.cursor;
    std::size_t end = NextChar(line, middle);
    if (middle == line.size()) {
      end = middle;
      middle = CharStartBefore(line, end);
    }
    if (middle == 0) {
      e.bell = true;
      return;
    }
    const std::size_t start = CharStartBefore(line, middle);
    std::rotate(line.begin() + static_cast<std::ptrdiff_t>(start),
                line.begin() + static_cast<std::ptrdiff_t>(middle),
                line.begin() + static_cast<std::ptrdiff_t>(end));
    Changed(e, start);
    e.cursor = end;
  }
}

Outcome AltText(LineEditor& e, const Key& key, std::uint32_t times) {
  const char32_t c = key.size == 1 ? key.code | 0x20 : 0;  // Alt-B and Alt-b are one key
  switch (c) {
    case 'b':
    case 'f': {
      const std::size_t at = c == 'b' ? WordsBack(e, times) : WordsForward(e, times);
      if (at == e.cursor) e.bell = true;
      e.cursor = at;
      return Outcome::kNone;
    }
    case 'd':
      Kill(e, e.cursor, WordsForward(e, times));
      return Outcome::kNone;
    case 'c':
      ChangeCase(e, WordCase::kCapital, times);
      return Outcome::kNone;
    case 'l':
      ChangeCase(e, WordCase::kLower, times);
      return Outcome::kNone;
    case 'u':
      ChangeCase(e, WordCase::kUpper, times);
      return Outcome::kNone;
    case 'w': {
      const std::size_t mark = std::min(e.mark, e.line.size());
      const std::size_t from = std::min(mark, e.cursor);
      e.kill.assign(e.line, from, std::max(mark, e.cursor) - from);
      return Outcome::kNone;
    }
    default:
      e.bell = true;
      return Outcome::kNone;
  }
}

Outcome AltControl(LineEditor& e, const Key& key, std::uint32_t times) {
  switch (static_cast<char>(key.code)) {
    case kDel:
    case kCtrlH:
      Kill(e, WordsBack(e, times), e.cursor);
      return Outcome::kNone;
    case kCtrlUnderscore: {
      const std::size_t from = PrevWordStart(e.line, e.cursor);
      if (from == e.cursor) {
        e.bell = true;
        return Outcome::kNone;
      }
      return InsertTimes(e, std::string(e.line, from, e.cursor - from), times);
    }
    case kCtrlL:
      e.clear_screen = true;
      return Outcome::kNone;
    default:
      e.bell = true;
      return Outcome::kNone;
  }
}

Outcome Control(LineEditor& e, const Key& key, std::uint32_t times) {
  switch (static_cast<char>(key.code)) {
    case '\r':
    case '\n':
      return Outcome::kLine;
    case kDel:
    case kCtrlH:
      if (e.cursor == 0) {
        e.bell = true;
      } else {
        Erase(e, Back(e, times), e.cursor);
      }
      return Outcome::kNone;
    case kCtrlD:
      if (e.line.empty()) return Outcome::kEnd;
      Erase(e, e.cursor, Forward(e, times));
      return Outcome::kNone;
    case kCtrlK:
      Kill(e, e.cursor, e.line.size());
      return Outcome::kNone;
    case kCtrlU:
      Kill(e, 0, e.cursor);
      return Outcome::kNone;
    case kCtrlW:
      Kill(e, WordsBack(e, times), e.cursor);
      return Outcome::kNone;
    case kCtrlY: {
      if (e.kill.empty()) return Outcome::kNone;
      const std::size_t at = e.cursor;
      const Outcome outcome = InsertTimes(e, std::string(e.kill), times);
      e.mark = at;
      return outcome;
    }
    case kCtrlT:
      Transpose(e, times);
      return Outcome::kNone;
    case kCtrlL:
      e.clear_screen = true;
      return Outcome::kNone;
    case kCtrlR:
      SearchStart(e);
      return Outcome::kNone;
    case kCtrlX:
      e.ctrl_x = true;
      return Outcome::kNone;
    case kCtrlO:
    case kCtrlBracket:
      return Outcome::kNone;
    default:  // Ctrl-G, Ctrl-^, Ctrl-_ and the keys the terminal itself takes
      e.bell = true;
      return Outcome::kNone;
  }
}

// Up and Down; false when there is no line there.
bool WalkHistory(LineEditor& e, bool up, std::uint32_t times) {
  for (std::uint32_t i = 0; i < times; ++i) {
    if (up ? e.shown == 0 : e.shown == e.history.lines.size()) return false;
    ShowHistoryLine(e, up ? e.shown - 1 : e.shown + 1);
  }
  return true;
}

// The keys that have a name; false for one that does nothing here.
bool Named(LineEditor& e, const Key& key, std::uint32_t times) {
  if (key.alt) return false;
  switch (key.kind) {
    case Key::kLeft:
      if (e.cursor == 0) return false;
      e.cursor = Back(e, times);
      return true;
    case Key::kRight:
      if (e.cursor == e.line.size()) return false;
      e.cursor = Forward(e, times);
      return true;
    case Key::kHome:
      e.cursor = 0;
      return true;
    case Key::kEnd:
      e.cursor = e.line.size();
      return true;
    case Key::kDelete:
      Erase(e, e.cursor, Forward(e, times));
      return true;
    case Key::kUp:
    case Key::kDown:
      return WalkHistory(e, key.kind == Key::kUp, times);
    default:
      return false;
  }
}

// The control keys that move the cursor are the keys with names; a tab and NUL are text.
Key WithName(Key key) {
  if (key.kind != Key::kControl || key.alt) return key;
  switch (static_cast<char>(key.code)) {
    case kCtrlA:
      key.kind = Key::kHome;
      break;
    case kCtrlE:
      key.kind = Key::kEnd;
      break;
    case kCtrlB:
      key.kind = Key::kLeft;
      break;
    case kCtrlF:
      key.kind = Key::kRight;
      break;
    case kCtrlP:
      key.kind = Key::kUp;
      break;
    case kCtrlN:
      key.kind = Key::kDown;
      break;
    case '\t':
    case '\0':
      key.kind = Key::kQuoted;
      break;
    default:
      break;
  }
  return key;
}

// One key, `times` times over where that means something.
Outcome DoKey(LineEditor& e, Key key, std::string_view keys, std::uint32_t times) {
  key = WithName(key);
  switch (key.kind) {
    case Key::kText:
      if (key.alt) return AltText(e, key, times);
      return InsertTimes(e, keys.substr(key.start, key.size), times);
    case Key::kQuoted: {
      const char byte = static_cast<char>(key.code);
      return InsertTimes(e, std::string_view(&byte, 1), times);
    }
    case Key::kControl:
      if (key.alt) return AltControl(e, key, times);
      return Control(e, key, times);
    default:
      if (!Named(e, key, times)) e.bell = true;
      return Outcome::kNone;
  }
}

Outcome HandleKey(LineEditor& e, Key key, std::string_view keys) {
  if (key.kind == Key::kNone) return Outcome::kNone;
  Outcome outcome = Outcome::kNone;
  if (e.search.on && SearchKey(e, key, keys, outcome)) return outcome;
  if (e.alt_next) {
    e.alt_next = false;
    if (key.alt) {
      e.bell = true;
      return Outcome::kNone;
    }
    key.alt = true;
  } else if (key.kind == Key::kEscape && !key.alt) {
    e.alt_next = true;
    return Outcome::kNone;
  }
  if (e.ctrl_x) {
    e.ctrl_x = false;
    e.counting = false;
    if (key.kind == Key::kControl && !key.alt && key.code == kCtrlX) {
      const std::size_t mark = CharStartAt(e.line, e.mark);
      e.mark = e.cursor;
      e.cursor = mark;
    } else {
      e.bell = true;
    }
    return Outcome::kNone;
  }
  const bool digit = key.kind == Key::kText && key.code >= '0' && key.code <= '9';
  if (digit && (key.alt || e.counting)) {
    const std::uint32_t value = key.code - '0';
    e.count = e.counting ? std::min(kMaxCount, e.count * 10 + value) : value;
    e.counting = true;
    return Outcome::kNone;
  }
  const std::uint32_t times = e.counting ? std::max<std::uint32_t>(e.count, 1) : 1;
  e.counting = false;
  return DoKey(e, key, keys, times);
}

// ---- Drawing ----

void AppendNumber(std::string& out, std::int64_t n) {
  std::array<char, 24> digits{};
  std::size_t size = 0;
  do {
    digits[size++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (size > 0) out.push_back(digits[--size]);
}

template <char kFinal>
void Csi(std::string& out, std::int64_t n) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(kFinal);
}

// The text a character that is not shown as itself shows: a tab's blanks, ^X or \U+XXXX.
std::size_t SymbolText(const CharInfo& info, int cells, std::array<char, 16>& text) {
  if (info.show == Show::kTab) {
    std::fill_n(text.begin(), cells, ' ');
    return static_cast<std::size_t>(cells);
  }
  if (info.show == Show::kCaret) {
    text[0] = '^';
    text[1] = static_cast<char>(info.code ^ 0x40);
    return 2;
  }
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::size_t size = 0;
  text[size++] = '\\';
  text[size++] = 'U';
  text[size++] = '+';
  int digits = 4;
  while (digits < 6 && (info.code >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) text[size++] = kHex[(info.code >> (4 * i)) & 0xF];
  return size;
}

constexpr Pos kNowhere{std::numeric_limits<std::int64_t>::max(), 0};

// The layout of the line from a character start to the end: where the cursor, the end and the
// first character that may have changed are, and the last characters, kept in `drawn`.
struct Scanned {
  Pos cursor = kNowhere;
  Pos end;
  std::size_t first_at = 0;
  Pos first = kNowhere;
};

// The end of the run of printable ASCII characters from `at` that no mark follows: each takes one
// column, so that a run is laid out at once.
std::size_t AsciiRunEnd(const std::string& line, std::size_t at) {
  std::size_t end = at;
  while (end < line.size() && line[end] >= 0x20 && line[end] < 0x7F) ++end;
  if (end > at && end < line.size() && static_cast<unsigned char>(line[end]) >= 0x80) --end;
  return end;
}

Pos AfterRun(int columns, Pos pos, std::size_t count) {
  const std::int64_t column = pos.column + static_cast<std::int64_t>(count);
  return Pos{pos.row + column / columns, static_cast<int>(column % columns)};
}

void KeepTail(DrawnLine& d, const DrawnLine::Tail& tail) {
  if (d.tail_count == DrawnLine::kTail) {
    std::move(d.tail + 1, d.tail + DrawnLine::kTail, d.tail);
    --d.tail_count;
  }
  d.tail[d.tail_count++] = tail;
}

void Scan(LineEditor& e, std::size_t at, Pos pos, std::size_t changed_after, Scanned& scanned) {
  DrawnLine& d = e.drawn;
  const int columns = d.size.columns;
  const std::string& line = e.line;
  // Keep the tail entries that come before `at`.
  while (d.tail_count > 0 && d.tail[d.tail_count - 1].at >= at) --d.tail_count;
  while (at < line.size()) {
    const std::size_t run_end = AsciiRunEnd(line, at);
    if (run_end > at) {
      if (scanned.cursor == kNowhere && e.cursor < run_end) {
        scanned.cursor = AfterRun(columns, pos, std::max(e.cursor, at) - at);
      }
      if (scanned.first == kNowhere && run_end > changed_after) {
        scanned.first_at = std::max(at, changed_after);
        scanned.first = AfterRun(columns, pos, scanned.first_at - at);
      }
      CharInfo ascii;  // one byte, one column
      ascii.size = 1;
      for (std::size_t k = std::max(at, run_end - std::min<std::size_t>(run_end, DrawnLine::kTail));
           k < run_end; ++k) {
        KeepTail(d, DrawnLine::Tail{k, AfterRun(columns, pos, k - at), ascii});
        d.tail[d.tail_count - 1].info.code = static_cast<unsigned char>(line[k]);
      }
      pos = AfterRun(columns, pos, run_end - at);
      at = run_end;
      continue;
    }
    const CharInfo info = CharAt(line, at);
    const Placed placed = Place(info, pos, columns);
    if (scanned.cursor == kNowhere && e.cursor < at + info.size) scanned.cursor = placed.start;
    if (scanned.first == kNowhere && at + info.size > changed_after) {
      scanned.first = placed.start;
      scanned.first_at = at;
    }
    KeepTail(d, DrawnLine::Tail{at, placed.start, info});
    at += info.size;
    pos = placed.next;
  }
  scanned.end = pos;
  if (scanned.cursor == kNowhere) scanned.cursor = pos;
  if (scanned.first == kNowhere) {
    scanned.first = pos;
    scanned.first_at = line.size();
  }
}

// The character that shows at the start of `row`, and how many of its columns lie before it.
struct RowStart {
  std::size_t at = 0;
  Pos pos;
  int skip = 0;
};

// Lays the line out from character start `from` (at its place) to the character that holds byte
// `to` or shows at the start of row `row`, whichever comes first.
RowStart Walk(const LineEditor& e, RowStart from, std::size_t to, std::int64_t row) {
  const int columns = e.drawn.size.columns;
  RowStart start = from;
  const std::string& line = e.line;
  while (start.at < line.size() && start.at < to && start.pos.row < row) {
    const std::size_t run_end = std::min(AsciiRunEnd(line, start.at), to);
    if (run_end > start.at) {
      const Pos after = AfterRun(columns, start.pos, run_end - start.at);
      if (after.row >= row && after != Pos{row, 0}) {
        const std::int64_t cells = (row - start.pos.row) * columns - start.pos.column;
        start.pos = Pos{row, 0};
        start.at += static_cast<std::size_t>(cells);
        return start;
      }
      start.pos = after;
      start.at = run_end;
      continue;
    }
    const CharInfo info = CharAt(line, start.at);
    const Placed placed = Place(info, start.pos, columns);
    if (placed.start.row >= row) {
      start.pos = placed.start;
      return start;
    }
    if (placed.next.row >= row && placed.next != Pos{row, 0}) {
      start.pos = placed.start;
      start.skip = static_cast<int>((row - placed.start.row) * columns - placed.start.column);
      return start;
    }
    start.at += info.size;
    start.pos = placed.next;
  }
  return start;
}

// The nearest place known before byte `at` and row `row`: the line's start, a character of the
// tail, or `known`.
RowStart NearestBefore(const LineEditor& e, std::size_t at, std::int64_t row, RowStart known) {
  const DrawnLine& d = e.drawn;
  RowStart best;
  if (known.at <= at && known.pos.row < row && known.skip == 0) best = known;
  for (int i = d.tail_count; i-- > 0;) {
    const DrawnLine::Tail& t = d.tail[i];
    if (t.at <= at && t.pos.row < row && t.at > best.at) {
      best = RowStart{t.at, t.pos, 0};
      break;
    }
  }
  return best;
}

// Where character start `at` shows.
Pos Locate(const LineEditor& e, std::size_t at, RowStart known = {}) {
  const DrawnLine& d = e.drawn;
  if (at >= e.line.size()) return d.end;
  constexpr std::int64_t kAnyRow = std::numeric_limits<std::int64_t>::max();
  const RowStart before = Walk(e, NearestBefore(e, at, kAnyRow, known), at, kAnyRow);
  return Place(CharAt(e.line, at), before.pos, d.size.columns).start;
}

RowStart FindRowStart(const LineEditor& e, std::int64_t row, RowStart known = {}) {
  const RowStart start = NearestBefore(e, e.line.size(), row, known);
  return Walk(e, start, e.line.size(), row);
}

struct Painter {
  LineEditor& e;
  std::string& out;
  std::int64_t old_bottom;  // rows up to here may show old text
  std::int64_t last_row;    // rows after this one are not drawn

  [[nodiscard]] DrawnLine& Drawn() const { return e.drawn; }

  // Right after a full row the cursor waits in its last column: CR takes it to a known one.
  void EndPending() {
    if (Drawn().cursor.column < Drawn().size.columns) return;
    out.push_back('\r');
    Drawn().cursor.column = 0;
  }

  void MoveToRow(std::int64_t row) {
    Pos& at = Drawn().cursor;
    if (row < at.row) Csi<'A'>(out, at.row - row);
    if (row > at.row) Csi<'B'>(out, row - at.row);
    at.row = row;
  }

  void MoveTo(Pos to) {
    EndPending();
    if (to.row > Drawn().bottom) {  // the row after the last one shown
      MoveToRow(Drawn().bottom);
      NewRow();
    }
    MoveToRow(to.row);
    Pos& at = Drawn().cursor;
    if (to.column == at.column) return;
    if (to.column == 0) {
      out.push_back('\r');
    } else if (to.column < at.column && at.column - to.column <= 4) {
      out.append(static_cast<std::size_t>(at.column - to.column), '\b');
    } else if (to.column < at.column) {
      Csi<'D'>(out, at.column - to.column);
    } else {
      Csi<'C'>(out, to.column - at.column);
    }
    at.column = to.column;
  }

  void EraseRest() {
    if (Drawn().cursor.row <= old_bottom && Drawn().cursor.column < Drawn().size.columns) {
      out += "\x1b[K";
    }
  }

  // CR LF to the next row; the screen scrolls when the cursor is on its last row.
  void NewRow() {
    DrawnLine& drawn = Drawn();
    out += "\r\n";
    drawn.cursor = Pos{drawn.cursor.row + 1, 0};
    drawn.bottom = std::max(drawn.bottom, drawn.cursor.row);
    drawn.top = std::max(drawn.top, drawn.bottom - drawn.size.rows + 1);
  }

  // Ends the row for the next one; false when that one is not drawn.
  bool Break() {
    EraseRest();
    if (Drawn().cursor.row + 1 > last_row) return false;
    NewRow();
    return true;
  }

  // A character shown as itself, or as the placeholder where the window is narrower than it.
  void Glyph(std::string_view bytes, const CharInfo& info, const Placed& placed) {
    if (placed.cells < info.width) {
      out.push_back('?');
    } else {
      out.append(bytes.substr(0, info.size));
    }
    Drawn().cursor.column += placed.cells;
  }

  // A tab, ^X or a code, from its column `skip` on, over two rows where it breaks.
  bool Symbol(const CharInfo& info, const Placed& placed, int skip) {
    std::array<char, 16> text{};
    const std::size_t size = SymbolText(info, placed.cells, text);
    for (auto i = static_cast<std::size_t>(skip); i < size; ++i) {
      if (Drawn().cursor.column >= Drawn().size.columns && !Break()) return false;
      out.push_back(text[i]);
      ++Drawn().cursor.column;
    }
    return true;
  }

  // Draws the characters from `start` to the end of the line or of the rows drawn; true at the
  // end of the line.
  bool Characters(RowStart start) {
    const int columns = Drawn().size.columns;
    const std::string& line = e.line;
    std::size_t at = start.at;
    Pos pos = start.pos;
    int skip = start.skip;
    while (at < line.size()) {
      const std::size_t run_end = skip == 0 ? AsciiRunEnd(line, at) : at;
      if (run_end > at) {
        // As much of a run of ASCII as the row holds.
        if (Drawn().cursor.column >= columns && !Break()) return false;
        const std::size_t count =
            std::min(run_end - at, static_cast<std::size_t>(columns - Drawn().cursor.column));
        out.append(line, at, count);
        Drawn().cursor.column += static_cast<int>(count);
        pos = AfterRun(columns, pos, count);
        at += count;
        continue;
      }
      const CharInfo info = CharAt(line, at);
      const Placed placed = Place(info, pos, columns);
      while (Drawn().cursor.row < placed.start.row) {
        if (!Break()) return false;
      }
      if (info.show == Show::kGlyph) {
        Glyph(std::string_view(line).substr(at), info, placed);
      } else if (!Symbol(info, placed, skip)) {
        return false;
      }
      skip = 0;
      at += info.size;
      pos = placed.next;
    }
    while (Drawn().cursor.row < pos.row) {
      if (!Break()) return false;
    }
    return true;
  }

  // The search row: bck: (bck? when no line holds the text) and as much of the text as fits.
  void Status() {
    const LineSearch& s = e.search;
    const int columns = Drawn().size.columns;
    std::string_view prefix = s.failed ? "bck?" : "bck:";
    prefix = prefix.substr(0, std::min(prefix.size(), static_cast<std::size_t>(columns)));
    out += prefix;
    Drawn().cursor.column = static_cast<int>(prefix.size());
    Pos pos{0, Drawn().cursor.column};
    for (std::size_t at = 0; at < s.text.size();) {
      const CharInfo info = CharAt(s.text, at);
      const Placed placed = Place(info, pos, columns);
      if (placed.start.row > 0 || (placed.next.row > 0 && placed.next != Pos{1, 0})) break;
      if (info.show == Show::kGlyph) {
        Glyph(std::string_view(s.text).substr(at), info, placed);
      } else {
        Symbol(info, placed, 0);
      }
      at += info.size;
      pos = placed.next;
    }
  }

  // After the line: the search row, and the old rows below erased.
  void End(bool status, bool erase) {
    DrawnLine& d = Drawn();
    d.status = false;
    if (status && Break()) {
      Status();
      d.status = true;
    }
    if (d.cursor.row > old_bottom || !erase) return;
    if (d.cursor.column >= d.size.columns) {
      // A full row has nothing to erase; the old rows below it are on the screen.
      if (d.cursor.row == old_bottom) return;
      out += "\x1b[B\r";
      d.cursor = Pos{d.cursor.row + 1, 0};
    }
    out += "\x1b[J";
    d.bottom = d.cursor.row;
  }
};

// The layout of the line, from the characters that did not change on.
Scanned LayOut(LineEditor& e, bool repaint, RowStart& known) {
  DrawnLine& d = e.drawn;
  Scanned scanned;
  if (repaint) {
    d.tail_count = 0;
    Scan(e, 0, Pos{}, std::numeric_limits<std::size_t>::max(), scanned);
    return scanned;
  }
  if (!e.changed) {
    scanned.end = d.end;
    scanned.first = kNowhere;
    scanned.cursor = Locate(e, e.cursor);
    return scanned;
  }
  // The characters before the change that cannot have changed are laid out as before.
  std::size_t after = e.changed_from > 3 ? e.changed_from - 3 : 0;
  std::size_t from = 0;
  Pos pos;
  if (e.changed_from >= d.laid_bytes) {
    // Appended to: the first of the last characters drawn that now reads otherwise, or the end.
    after = 0;
    for (int i = 0; i < d.tail_count; ++i) {
      const DrawnLine::Tail& t = d.tail[i];
      const CharInfo now = CharAt(e.line, t.at);
      from = t.at;
      pos = t.pos;
      if (now.size != t.info.size || now.code != t.info.code) break;
      from = t.at + t.info.size;
      pos = Place(t.info, t.pos, d.size.columns).next;
    }
    if (from == 0 && d.laid_bytes > 0) d.tail_count = 0;
  } else {
    d.tail_count = 0;
  }
  Scan(e, from, pos, after, scanned);
  known = RowStart{from, pos, 0};
  if (e.cursor < from) scanned.cursor = Locate(e, e.cursor);
  return scanned;
}

// Where drawing starts when the rows shown stay: the first change, the rows new to the window,
// the search row, or the end when old rows below it are to be erased.
struct RowRange {
  std::int64_t top;
  std::int64_t bottom;
};

Pos FirstToDraw(const LineEditor& e, const Scanned& scanned, RowRange shown) {
  const DrawnLine& d = e.drawn;
  const auto [top, bottom] = shown;
  Pos start = scanned.first;
  if (e.status_changed || d.status) start = std::min(start, scanned.end);
  if (bottom > d.bottom) start = std::min(start, Pos{d.bottom + 1, 0});
  if (d.bottom > bottom) start = std::min(start, scanned.end);
  return std::max(start, Pos{top, 0});
}

// Draws what changed since the last drawing. `repaint`: the cursor is at the start of a row with
// nothing below it, where the line's first row shown goes. `at_end`: the cursor goes to the end.
void Render(LineEditor& e, std::string& out, bool repaint, bool at_end) {
  DrawnLine& d = e.drawn;
  const std::int64_t rows = d.size.rows;
  RowStart known;  // a character start whose place is known
  const Scanned scanned = LayOut(e, repaint, known);
  const Pos old_end = d.end;
  // Appended to, with nothing shown past the old end: what is drawn over needs no erasing.
  const bool appended = !repaint && e.changed && e.changed_from >= d.laid_bytes &&
                        d.bottom == old_end.row && !d.status && !e.search.on &&
                        !(scanned.end < old_end);
  d.end = scanned.end;
  d.laid_bytes = e.line.size();
  const bool status = e.search.on;
  const Pos cursor = at_end ? scanned.end : scanned.cursor;
  const std::int64_t last = scanned.end.row + (status ? 1 : 0);
  const std::int64_t low = std::max<std::int64_t>(0, cursor.row - rows + 1);
  // The rows shown stay where the cursor's row stays in the window.
  const std::int64_t top =
      repaint ? std::clamp(last - rows + 1, low, cursor.row) : std::clamp(d.top, low, cursor.row);
  const std::int64_t bottom = std::min(last, top + rows - 1);
  Painter painter{e, out, d.bottom, bottom};
  if (!repaint && (top < d.top || top > d.bottom + 1)) {
    // The rows to show are not next to those shown: they are drawn where those start.
    painter.MoveTo(Pos{d.top, 0});
    out += "\x1b[J";
    repaint = true;
  }
  Pos start{top, 0};
  if (repaint) {
    d.cursor = start;
    d.top = top;
    d.bottom = top;
    painter.old_bottom = top - 1;
  } else {
    start = FirstToDraw(e, scanned, RowRange{top, bottom});
    if (appended && start == old_end) painter.old_bottom = start.row - 1;
  }
  if (start.row <= bottom) {
    RowStart from{e.line.size(), scanned.end, 0};
    if (start == scanned.first) {
      from = RowStart{scanned.first_at, scanned.first, 0};
    } else if (start < scanned.end) {
      from = FindRowStart(e, start.row, known);
      start = Pos{start.row, 0};
    } else {
      start = scanned.end;
    }
    painter.MoveTo(start);
    if (painter.Characters(from)) painter.End(status, !appended);
  }
  painter.MoveTo(cursor);
  e.changed = false;
  e.status_changed = false;
}

void Ring(LineEditor& e, std::string& draw) {
  if (e.bell) draw.push_back('\a');
  e.bell = false;
}

// Brings the screen up to date; `ended`: the line is done, and the cursor goes below it.
void Draw(LineEditor& e, std::string& draw, bool ended) {
  if (e.clear_screen) {
    draw += "\x1b[H\x1b[2J";
    e.clear_screen = false;
    Render(e, draw, true, ended);
  } else {
    Render(e, draw, false, ended);
  }
  // The answer goes on the row below the line's last one: at the end of a full row, the cursor
  // is there already.
  if (ended && (e.drawn.end.column > 0 || e.drawn.end.row == 0)) draw += "\r\n";
  Ring(e, draw);
}

}  // namespace

void SetScreenSize(LineEditor& editor, ScreenSize size, std::string& draw) {
  size.columns = std::clamp(size.columns, 1, 65535);
  size.rows = std::clamp(size.rows, 1, 65535);
  DrawnLine& d = editor.drawn;
  const bool told = d.size_told;
  d.size_told = true;
  if (!told) {
    d.size = size;
    return;
  }
  // Up as many rows as the cursor is down from the line's first row, in the old layout and in
  // the new one, whichever is fewer, and never above the window's top.
  std::int64_t up = d.cursor.row - d.top;
  d.size = size;
  d.tail_count = 0;
  Scanned scanned;
  Scan(editor, 0, Pos{}, std::numeric_limits<std::size_t>::max(), scanned);
  up = std::min({up, scanned.cursor.row, std::int64_t{size.rows} - 1});
  if (up > 0) Csi<'A'>(draw, up);
  draw += "\r\x1b[J";
  Render(editor, draw, true, false);
  Ring(editor, draw);
}

namespace {

// A run of text typed or pasted goes in at once; false when there is none at `at`.
bool InsertRun(LineEditor& e, std::string_view keys, std::size_t& at, Outcome& outcome) {
  if (!Idle(e.decoder) || e.search.on || e.alt_next || e.ctrl_x || e.counting) return false;
  std::size_t end = at;
  while (end < keys.size()) {
    const auto byte = static_cast<unsigned char>(keys[end]);
    if (byte < 0x20 || byte == 0x7F) break;
    ++end;
  }
  if (end == at) return false;
  e.decoder.after_cr = false;
  const std::size_t room = e.line.size() < e.line_cap ? e.line_cap - e.line.size() : 0;
  const std::size_t size = std::min(end - at, room);
  Insert(e, keys.substr(at, size), true);
  at += size;
  if (at < end) outcome = Outcome::kPart;
  return true;
}

}  // namespace

Fed FeedKeys(LineEditor& editor, std::string_view keys, std::string& draw) {
  LineEditor& e = editor;
  Fed fed;
  e.search_work = 0;
  e.edit_work = 0;
  std::size_t at = 0;
  Outcome outcome = Outcome::kNone;
  while (at < keys.size() && outcome == Outcome::kNone) {
    if (InsertRun(e, keys, at, outcome)) continue;
    const std::size_t before = at;
    const Key key = NextKey(e.decoder, keys, at);
    outcome = HandleKey(e, key, keys);
    if (outcome == Outcome::kPart && key.kind == Key::kText) at = before;
    if (e.search_work >= kCostlySearch || e.edit_work >= kCostlyEdits) break;
  }
  fed.taken = at;
  switch (outcome) {
    case Outcome::kNone:
      Draw(e, draw, false);
      return fed;
    case Outcome::kEnd:
      Draw(e, draw, false);
      fed.kind = Fed::kEnd;
      return fed;
    case Outcome::kLine:
      fed.kind = Fed::kLine;
      break;
    case Outcome::kPart:
      fed.kind = Fed::kPart;
      break;
  }
  e.handed_part = fed.kind == Fed::kPart;
  if (e.search.on) SearchEnd(e);
  Draw(e, draw, true);
  return fed;
}

std::string_view LineText(const LineEditor& editor) { return editor.line; }

void NextLine(LineEditor& editor) {
  LineEditor& e = editor;
  if (!e.handed_part && !e.continued) AddToHistory(e.history, e.line);
  e.continued = e.handed_part;
  e.handed_part = false;
  e.line.clear();
  if (e.line.capacity() > kKeptCapacity) e.line.shrink_to_fit();
  e.typed.clear();
  if (e.typed.capacity() > kKeptCapacity) e.typed.shrink_to_fit();
  e.cursor = 0;
  e.mark = 0;
  e.shown = e.history.lines.size();
  e.walked = false;
  e.alt_next = false;
  e.ctrl_x = false;
  e.counting = false;
  e.changed = false;
  e.status_changed = false;
  DrawnLine& d = e.drawn;
  d.cursor = Pos{};
  d.top = 0;
  d.bottom = 0;
  d.status = false;
  d.end = Pos{};
  d.laid_bytes = 0;
  d.tail_count = 0;
}

void DrawAgain(LineEditor& editor, std::string& draw) {
  draw += "\r\x1b[J";
  Render(editor, draw, true, false);
  Ring(editor, draw);
}

}  // namespace quavix
