// Every example of the user manual (docs/ReadMe.txt), of the man page (docs/quavix.1) and of the
// README, run through the shell against the built program and compared byte for byte.
//
// An example is a "$ <shell command>" line followed by its body: "> <text>" is a line of input
// (a lone ">" an empty one), every other line is expected output, standard error included. In the
// manual an example is indented by four spaces; in the man page it stands between .EX and .EE; in
// the README it is a fenced block. An empty line ends an example.
//
// Every example's command ends with status 0. An example that shows a failure shows its status
// itself, with "; echo $?" after the command, so that the number is the last line of its output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_session.h"

namespace {

using quavix::testing::ReadFile;

namespace fs = std::filesystem;

struct Example {
  int line = 0;  // of the "$ " line, counted from 1
  std::string command;
  std::string input;
  std::string output;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Adds one body line to the example being collected.
void AddBodyLine(Example& example, std::string_view line) {
  if (line == ">") {
    example.input += '\n';
  } else if (line.starts_with("> ")) {
    example.input.append(line.substr(2)).append("\n");
  } else {
    example.output.append(line).append("\n");
  }
}

// Collects the examples from lines that are already plain text, each with its line number; an
// empty line ends an example, and a body line outside an example is a fault of the document.
std::vector<Example> CollectExamples(const std::vector<std::pair<int, std::string>>& lines) {
  std::vector<Example> examples;
  bool open = false;
  for (const auto& [number, line] : lines) {
    if (line.starts_with("$ ")) {
      examples.push_back({number, line.substr(2), "", ""});
      open = true;
    } else if (line.empty()) {
      open = false;
    } else if (open) {
      AddBodyLine(examples.back(), line);
    } else {
      ADD_FAILURE() << "line " << number << ": example text without a \"$ \" line: " << line;
    }
  }
  return examples;
}

// The manual's examples: runs of lines indented by four spaces that begin with a "$ " line.
std::vector<Example> ManualExamples(const std::string& text) {
  constexpr std::string_view kIndent = "    ";
  std::vector<std::pair<int, std::string>> lines;
  bool in_example = false;
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    ++number;
    const bool indented = line.starts_with(kIndent);
    if (indented && line.substr(kIndent.size()).starts_with("$ ")) in_example = true;
    if (!indented) {
      if (in_example) lines.emplace_back(number, "");
      in_example = false;
      if (line.find_first_not_of(' ') != std::string::npos &&
          line.substr(line.find_first_not_of(' ')).starts_with("$ ")) {
        ADD_FAILURE() << "line " << number << ": a shell command not indented by four spaces";
      }
    }
    if (in_example) lines.emplace_back(number, line.substr(kIndent.size()));
  }
  return CollectExamples(lines);
}

// The text a line of an .EX block shows, for the few escapes the examples use.
std::string Unescape(std::string_view line, int number) {
  static constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}};
  std::string text;
  while (!line.empty()) {
    if (line.front() != '\\') {
      text += line.front();
      line.remove_prefix(1);
      continue;
    }
    bool known = false;
    for (const auto& [escape, shown] : kEscapes) {
      if (line.starts_with(escape)) {
        text += shown;
        line.remove_prefix(escape.size());
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "line " << number << ": escape the test does not know: " << line;
      return text;
    }
  }
  return text;
}

// The man page's examples: the lines between .EX and .EE.
std::vector<Example> ManPageExamples(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  bool in_block = false;
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    ++number;
    if (line == ".EX") {
      in_block = true;
    } else if (line == ".EE") {
      in_block = false;
      lines.emplace_back(number, "");
    } else if (in_block) {
      if (line.starts_with(".") || line.starts_with("'")) {
        ADD_FAILURE() << "line " << number << ": request inside an example: " << line;
      }
      lines.emplace_back(number, Unescape(line, number));
    }
  }
  return CollectExamples(lines);
}

// The README's examples: the fenced blocks whose first line is a "$ " line.
std::vector<Example> ReadmeExamples(const std::string& text) {
  const std::vector<std::string> all = SplitLines(text);
  std::vector<std::pair<int, std::string>> lines;
  bool in_block = false;
  bool in_example = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (all[i].starts_with("```")) {
      if (in_example) lines.emplace_back(number, "");
      in_example = !in_block && i + 1 < all.size() && all[i + 1].starts_with("$ ");
      in_block = !in_block;
    } else if (in_example) {
      lines.emplace_back(number, all[i]);
    }
  }
  return CollectExamples(lines);
}

struct Run {
  std::string output;  // standard output and standard error together
  int exit_status = -1;
};

// Runs the command through the shell, in a fresh folder, with the built quavix first on PATH.
Run RunInShell(const Example& example) {
  std::string folder_template = (fs::temp_directory_path() / "quavix-doc-XXXXXX").string();
  if (mkdtemp(folder_template.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return {};
  }
  const fs::path folder = folder_template;
  const fs::path program_folder = fs::path(QUAVIX_BUILT_EXE).parent_path();
  std::ofstream(folder / "example.sh", std::ios::binary)
      << "PATH='" << program_folder.string() << "':\"$PATH\"\n"
      << "export PATH\n"
      << example.command << "\n";
  std::ofstream(folder / "input", std::ios::binary) << example.input;
  const std::string run = "cd '" + folder.string() + "' && sh example.sh <input >output 2>&1";
  const int status = std::system(run.c_str());
  Run result{ReadFile(folder / "output"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  fs::remove_all(folder);
  return result;
}

void RunAll(const std::vector<Example>& examples, const std::string& document) {
  ASSERT_FALSE(examples.empty()) << document << " shows no example";
  for (const Example& example : examples) {
    SCOPED_TRACE(document + ":" + std::to_string(example.line) + ": $ " + example.command);
    const Run run = RunInShell(example);
    EXPECT_EQ(run.output, example.output);
    EXPECT_EQ(run.exit_status, 0) << "an example that fails shows its status with \"; echo $?\"";
  }
}

const fs::path kDocs = QUAVIX_DOCS_DIR;
const fs::path kSource = QUAVIX_SOURCE_DIR;

// What a command prints on standard output, and whether it ended with status 0.
std::pair<std::string, bool> Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", false};
  char buffer[4096];
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, n);
  }
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

TEST(DocExamples, ManualExamplesRunAsShown) {
  RunAll(ManualExamples(ReadFile(kDocs / "ReadMe.txt")), "ReadMe.txt");
}

TEST(DocExamples, ManPageExamplesRunAsShown) {
  RunAll(ManPageExamples(ReadFile(kDocs / "quavix.1")), "quavix.1");
}

TEST(DocExamples, ReadmeExamplesRunAsShown) {
  RunAll(ReadmeExamples(ReadFile(kSource / "README.md")), "README.md");
}

// After its title the README opens with the two commands that CI runs from it, on a fresh machine
// too: each a list item, so that each renders as a line of its own, and each starting with the
// script that installs what the build lacks.
TEST(DocExamples, ReadmeOpensWithTheCommandsThatCiRuns) {
  const std::vector<std::string> lines = SplitLines(ReadFile(kSource / "README.md"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# quavix");
  EXPECT_EQ(lines[1], "");
  static constexpr std::pair<std::string_view, std::string_view> kOpening[] = {
      {"run", "- Build and start the calculator: `"}, {"test", "- Build and run the tests: `"}};
  for (std::size_t i = 0; i < std::size(kOpening); ++i) {
    const auto& [name, label] = kOpening[i];
    const std::string& line = lines[2 + i];
    SCOPED_TRACE("README.md:" + std::to_string(3 + i));
    ASSERT_TRUE(line.starts_with(label) && line.size() > label.size() && line.ends_with('`'))
        << line;
    const std::string command = line.substr(label.size(), line.size() - label.size() - 1);
    EXPECT_TRUE(command.starts_with(".ci/install-packages && ")) << command;
    const auto [ci_command, found] =
        Capture("bash '" + (kSource / ".ci/readme-command").string() + "' " + std::string(name));
    EXPECT_TRUE(found) << ".ci/readme-command " << name << " failed";
    EXPECT_EQ(ci_command, command + "\n") << "the command that CI runs";
  }
}

TEST(DocExamples, ManualIsPlainAsciiWithinEightyColumns) {
  int number = 0;
  for (const std::string& line : SplitLines(ReadFile(kDocs / "ReadMe.txt"))) {
    ++number;
    EXPECT_LE(line.size(), 80u) << "line " << number;
    for (const char ch : line) {
      EXPECT_TRUE(ch >= ' ' && ch <= '~') << "line " << number << ": character code "
                                          << static_cast<int>(static_cast<unsigned char>(ch));
    }
    EXPECT_FALSE(!line.empty() && line.back() == ' ') << "line " << number << ": trailing blank";
  }
}

}  // namespace
