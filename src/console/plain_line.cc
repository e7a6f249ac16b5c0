#include "console/plain_line.h"

namespace quavix {
namespace {

constexpr std::size_t kTabStop = 8;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A byte that shows as ^ and a letter: the C0 controls but tab, and DEL.
bool ShowsAsControl(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

// A character of a word, for the word-erase key: a letter, a digit, '_', or any character beyond
// ASCII.
bool InWord(unsigned char lead) {
  return (lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z') ||
         (lead >= 'a' && lead <= 'z') || lead == '_' || lead >= 0x80;
}

// Where the last character of `text` (not empty) starts: at its lead byte and the up to three
// bytes that continue it; a byte that continues nothing stands alone.
std::size_t LastCharStart(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         IsContinuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  return IsContinuation(static_cast<unsigned char>(text[start])) ? text.size() - 1 : start;
}

void EchoErase(PlainLine& line, std::size_t columns, std::string& echo) {
  line.column -= columns;
  if (!line.echo) return;
  for (std::size_t i = 0; i < columns; ++i) echo.append("\b \b");
}

// Takes the last character off the line and the screen; whether it was one of a word.
bool EraseChar(PlainLine& line, std::string& echo) {
  const std::size_t start = LastCharStart(line.text);
  const auto lead = static_cast<unsigned char>(line.text[start]);
  std::size_t columns = 1;
  if (lead == '\t') {
    columns = line.column - line.tab_columns.back();
    line.tab_columns.pop_back();
  } else if (ShowsAsControl(lead)) {
    columns = 2;
  } else if (IsContinuation(lead)) {
    columns = 0;
  }
  line.text.resize(start);
  EchoErase(line, columns, echo);
  return InWord(lead);
}

void EraseWord(PlainLine& line, std::string& echo) {
  bool seen_word = false;
  while (!line.text.empty()) {
    const auto lead = static_cast<unsigned char>(line.text[LastCharStart(line.text)]);
    if (!InWord(lead) && seen_word) return;
    seen_word = EraseChar(line, echo) || seen_word;
  }
}

void Append(PlainLine& line, unsigned char byte, std::string& echo) {
  line.text.push_back(static_cast<char>(byte));
  if (byte == '\t') {
    line.tab_columns.push_back(line.column);
    line.column += kTabStop - line.column % kTabStop;
  } else if (ShowsAsControl(byte)) {
    line.column += 2;
  } else if (!IsContinuation(byte)) {
    line.column += 1;
  }
  if (!line.echo) return;
  if (ShowsAsControl(byte)) {
    echo.push_back('^');
    echo.push_back(static_cast<char>(byte ^ 0x40));
  } else {
    echo.push_back(static_cast<char>(byte));
  }
}

}  // namespace

PlainFed FeedPlainKeys(PlainLine& line, std::string_view keys, std::string& echo) {
  PlainFed fed;
  while (fed.taken < keys.size()) {
    const auto byte = static_cast<unsigned char>(keys[fed.taken]);
    const int key = byte;
    if (byte == '\n' && line.after_cr) {
      line.after_cr = false;
      ++fed.taken;
      continue;
    }
    line.after_cr = false;
    if (key == line.keys.end) {
      ++fed.taken;
      if (!line.cut && line.text.empty()) {
        fed.kind = PlainFed::kEnd;
        return fed;
      }
    } else if (key == line.keys.erase) {
      ++fed.taken;
      if (!line.text.empty()) EraseChar(line, echo);
    } else if (key == line.keys.kill) {
      ++fed.taken;
      line.text.clear();
      line.tab_columns.clear();
      EchoErase(line, line.column - line.text_column, echo);
    } else if (key == line.keys.word_erase) {
      ++fed.taken;
      EraseWord(line, echo);
    } else if (byte == '\r' || byte == '\n') {
      ++fed.taken;
      line.after_cr = byte == '\r';
      if (line.echo) echo.push_back('\n');
      fed.kind = PlainFed::kLine;
      return fed;
    } else if (line.text.size() >= line.cap) {
      fed.kind = PlainFed::kPart;
      return fed;
    } else {
      ++fed.taken;
      Append(line, byte, echo);
    }
  }
  return fed;
}

void NextPlainLine(PlainLine& line, PlainFed::Kind kind) {
  line.text.clear();
  line.tab_columns.clear();
  if (kind == PlainFed::kPart) {
    line.cut = true;
    line.text_column = line.column;
    return;
  }
  line.cut = false;
  line.column = 0;
  line.text_column = 0;
}

}  // namespace quavix
