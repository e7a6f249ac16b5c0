#include "program_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "proc_view.h"
#include "reported_waits.h"

namespace quavix::testing {
namespace {

std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : std::string(fallback);
}

// Tests started in the background by a shell without job control (a build farm's script) have
// SIGINT and SIGQUIT ignored, and so would every program they start, which keeps a signal ignored
// at start ignored. The tests start from the default actions; one that wants a signal ignored at
// the program's start says so (Launch::ignored_signals).
[[maybe_unused]] const bool kDefaultSignalActions = [] {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
  return true;
}();

}  // namespace

std::string ProgramPath() { return EnvOr("QUAVIX_EXE", QUAVIX_BUILT_EXE); }

std::vector<std::string> RunnerWords() {
  std::vector<std::string> words;
  std::istringstream runner(EnvOr("QUAVIX_RUNNER", ""));
  for (std::string word; runner >> word;) words.push_back(word);
  return words;
}

namespace {

std::vector<std::string> ProgramCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = {ProgramPath()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The libraries preloaded into `command`: a sanitizer's run time first, where the program loads
// one and it must come first in the process, then QUAVIX_PRELOAD's and those of `launch`, then
// the reporter of waits when `reports`.
std::string Preloads(const std::vector<std::string>& command, const Launch& launch, bool reports) {
  std::vector<std::string> libraries;
  const std::string late = EnvOr("QUAVIX_PRELOAD", "");
  if (!late.empty()) libraries.push_back(late);
  libraries.insert(libraries.end(), launch.preloads.begin(), launch.preloads.end());
  if (reports) libraries.emplace_back(QUAVIX_WAIT_REPORTS);
#ifdef QUAVIX_SANITIZER_RUNTIME
  if (!libraries.empty() && command.front() == QUAVIX_BUILT_EXE) {
    libraries.insert(libraries.begin(), QUAVIX_SANITIZER_RUNTIME);
  }
#else
  static_cast<void>(command);
#endif
  std::string preloads;
  for (const std::string& library : libraries) {
    preloads.append(preloads.empty() ? "" : ":").append(library);
  }
  return preloads;
}

// In the child: replaces the process by `command` run through the runner, or ends it with status
// 127. The signals that `launch` names are ignored, and its libraries preloaded; with `reports`
// (a descriptor of the tests) the program reports its waits there.
[[noreturn]] void Exec(const std::vector<std::string>& command, const Launch& launch = {},
                       int reports = -1) {
  std::vector<std::string> words = RunnerWords();
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::signal(SIGPIPE, SIG_DFL);
  for (const int signal : launch.ignored_signals) std::signal(signal, SIG_IGN);
  // The program gets its three standard streams and no other descriptor of the tests, but the
  // one for its reports.
  if (reports >= 0) {
    dup2(reports, kReportsFd);
    setenv("QUAVIX_WAIT_REPORTS", std::to_string(kReportsFd).c_str(), 1);
  }
  close_range(STDERR_FILENO + 1, reports >= 0 ? kReportsFd - 1 : ~0U, 0);
  if (reports >= 0) close_range(kReportsFd + 1, ~0U, 0);
  const std::string preloads = Preloads(command, launch, reports >= 0);
  if (!preloads.empty()) setenv("LD_PRELOAD", preloads.c_str(), 1);
  for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
  // A test that is killed takes its program with it, whatever session the program leads.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

void TakeReportsOfProgram(Session& session) {
  if (!UnderRunner()) session.waits = OpenWaitReports();
}

void ExecProgram(const std::vector<std::string>& args, const Session& session) {
  Exec(ProgramCommand(args), {}, session.waits ? session.waits->program_fd : -1);
}

namespace {

void Redirect(int fd, const Stream& stream, int pipe_end, int open_flags) {
  if (stream.kind == Stream::kClosed) {
    close(fd);
  } else if (stream.kind == Stream::kDescriptor) {
    dup2(stream.fd, fd);
  } else if (stream.kind == Stream::kPath) {
    const int opened = open(stream.path.c_str(), open_flags, 0644);
    if (opened < 0) _exit(126);
    dup2(opened, fd);
    close(opened);
  } else {
    dup2(pipe_end, fd);
  }
}

int Wait(pid_t pid, Outcome* outcome) {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4");
  }
  if (outcome != nullptr) {
    outcome->max_rss_kib = usage.ru_maxrss;
    if (WIFSIGNALED(status)) outcome->signal = WTERMSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tests must survive writing to a program that has gone, and need the three standard
// descriptors taken, so that no pipe made for the program lands on one of them.
const bool kReady = [] {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
  }
  return true;
}();

}  // namespace

bool UnderRunner() { return !EnvOr("QUAVIX_RUNNER", "").empty(); }

bool PreloadsWork() {
#if defined(QUAVIX_SANITIZER_RUNTIME_UNKNOWN)
  return ProgramPath() != QUAVIX_BUILT_EXE;
#else
  return true;
#endif
}

bool WaitsSeen() { return UnderRunner() ? ProcShowsOwnCalls() : PreloadsWork(); }

std::string_view LineBreak() { return EnvOr("QUAVIX_LINE_BREAK", "") == "crlf" ? "\r\n" : "\n"; }

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(LineBreak());
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void PrintTo(const Dialogue& dialogue, std::ostream* os) { *os << dialogue.name; }

std::string DialogueName(const ::testing::TestParamInfo<Dialogue>& info) { return info.param.name; }

::testing::AssertionResult IsFatalReport(std::string_view report, std::string_view what,
                                         std::string_view posix_reason) {
  const std::string start = "quavix: " + std::string(what) + ": ";
  const std::string_view end = LineBreak();
  const auto failure = [&] { return ::testing::AssertionFailure() << "report: " << report; };
  if (!UnderRunner()) {
    if (report == start + std::string(posix_reason) + std::string(end)) {
      return ::testing::AssertionSuccess();
    }
    return failure() << "expected reason: " << posix_reason;
  }
  if (!report.starts_with(start) || !report.ends_with(end)) return failure();
  const std::string_view reason =
      report.substr(start.size(), report.size() - start.size() - end.size());
  if (reason.empty() || reason.ends_with('.') || reason.ends_with(' ') ||
      reason.find_first_of("\r\n") != std::string_view::npos) {
    return failure() << "the reason must be one line, without a full stop";
  }
  return ::testing::AssertionSuccess();
}

namespace {

void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// Starts `command`; with `reports`, where the program is not run through a runner, it reports
// its waits to the session.
Session StartCommand(const std::vector<std::string>& command, const Launch& launch,
                     bool reports = false) {
  const Stream& in = launch.in;
  const Stream& out = launch.out;
  const Stream& err = launch.err;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) Fail("pipe");
  if (out.kind == Stream::kBrokenPipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  Session session;
  if (reports && !UnderRunner()) session.waits = OpenWaitReports();
  session.pid = fork();
  if (session.pid < 0) Fail("fork");
  if (session.pid == 0) {
    Redirect(STDIN_FILENO, in, in_pipe[0], O_RDONLY);
    Redirect(STDOUT_FILENO, out, out_pipe[1], O_WRONLY | O_CREAT | O_TRUNC);
    Redirect(STDERR_FILENO, err, err_pipe[1], O_WRONLY | O_CREAT | O_TRUNC);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    if (launch.memory_limit > 0) SetLimit(RLIMIT_AS, launch.memory_limit);
    if (launch.file_size_limit) SetLimit(RLIMIT_FSIZE, *launch.file_size_limit);
    if (launch.no_core_dump) SetLimit(RLIMIT_CORE, 0);
    // A terminal given as a stream is read plainly, whatever the tests were started from.
    if (!UnderRunner()) setenv("TERM", "dumb", 1);
    Exec(command, launch, session.waits ? session.waits->program_fd : -1);
  }
  if (session.waits) {
    close(session.waits->program_fd);
    session.waits->program_fd = -1;
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (err.kind != Stream::kPipe) {
    close(err_pipe[0]);
    err_pipe[0] = -1;
  }
  session.to_program = in_pipe[1];
  session.from_program = out_pipe[0];
  session.errors = err_pipe[0];
  return session;
}

// Feeds the input and drains both outputs at the same time, so that no side blocks the other,
// until the program has ended.
Outcome Finish(const Session& session, std::string_view input) {
  Outcome outcome;
  std::array<pollfd, 3> fds = {pollfd{session.to_program, POLLOUT, 0},
                               pollfd{session.from_program, POLLIN, 0},
                               pollfd{session.errors, POLLIN, 0}};
  std::string* sinks[] = {nullptr, &outcome.out, &outcome.err};
  if (input.empty()) {
    close(session.to_program);
    fds[0].fd = -1;
  }
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
      const ssize_t n = write(fds[0].fd, input.data(), std::min<std::size_t>(input.size(), 65536));
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (n <= 0 || input.empty()) {
        close(fds[0].fd);
        fds[0].fd = -1;
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  outcome.exit_status = Wait(session.pid, &outcome);
  return outcome;
}

}  // namespace

namespace {

Launch WithStreams(const Stream& in, const Stream& out, const Stream& err,
                   std::size_t memory_limit = 0) {
  Launch launch;
  launch.in = in;
  launch.out = out;
  launch.err = err;
  launch.memory_limit = memory_limit;
  return launch;
}

}  // namespace

Session StartWithPipes(const std::vector<std::string>& args, Stream in, Stream out,
                       std::size_t memory_limit, Stream err) {
  return StartWith(args, WithStreams(in, out, err, memory_limit));
}

Session StartWith(const std::vector<std::string>& args, const Launch& launch) {
  return StartCommand(ProgramCommand(args), launch, true);
}

Outcome RunProgram(const std::vector<std::string>& args, std::string_view input, Stream in,
                   Stream out, std::size_t memory_limit, Stream err) {
  return RunProgramWith(args, input, WithStreams(in, out, err, memory_limit));
}

Outcome RunProgramWith(const std::vector<std::string>& args, std::string_view input,
                       const Launch& launch) {
  const Session session = StartCommand(ProgramCommand(args), launch);
  return Finish(session, launch.in.kind == Stream::kPipe ? input : std::string_view());
}

Outcome RunCommand(const std::vector<std::string>& command, std::string_view input, Stream in,
                   Stream out, Stream err) {
  const Session session = StartCommand(command, WithStreams(in, out, err));
  return Finish(session, in.kind == Stream::kPipe ? input : std::string_view());
}

PseudoTerminal OpenPseudoTerminal(const termios& settings, winsize window) {
  PseudoTerminal terminal;
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) {
    Fail("posix_openpt");
  }
  terminal.slave = open(ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.slave < 0) Fail("open of a pseudo-terminal");
  if (tcsetattr(terminal.slave, TCSANOW, &settings) != 0) Fail("tcsetattr");
  if (ioctl(terminal.master, TIOCSWINSZ, &window) != 0) Fail("TIOCSWINSZ");
  return terminal;
}

termios RawSettings() {
  termios settings = InteractiveSettings();
  cfmakeraw(&settings);
  return settings;
}

Session StartInTerminal(const std::vector<std::string>& args) {
  termios settings{};
  cfmakeraw(&settings);
  // A line-by-line terminal without echo, so that the screen holds only the program's answers.
  settings.c_lflag = ICANON;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_iflag = ICRNL;
  settings.c_cflag = CS8 | CREAD;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VMIN] = 1;
  // A terminal that can do nothing but lines, whatever the tests were started from.
  Session session = StartInTerminalWith(args, settings, "dumb");
  // Its input is counted on the program's side as a runner's console takes it, not held here.
  close(session.terminal);
  session.terminal = -1;
  return session;
}

termios InteractiveSettings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  // Ctrl-C, Ctrl-\, Backspace, Ctrl-U, Ctrl-D, Ctrl-Q, Ctrl-S, Ctrl-Z, Ctrl-R, Ctrl-W, Ctrl-V.
  const std::pair<int, cc_t> keys[] = {{VINTR, 3},     {VQUIT, 28},   {VERASE, 127}, {VKILL, 21},
                                       {VEOF, 4},      {VSTART, 17},  {VSTOP, 19},   {VSUSP, 26},
                                       {VREPRINT, 18}, {VWERASE, 23}, {VLNEXT, 22},  {VMIN, 1},
                                       {VTIME, 0}};
  for (const auto& [index, key] : keys) settings.c_cc[index] = key;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  return settings;
}

termios FoundSettings() {
  termios settings = InteractiveSettings();
  settings.c_lflag |= NOFLSH | ECHONL;
  return settings;
}

termios PlainReadingSettings(const termios& found) {
  termios settings = found;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

std::string DescribeSettings(const termios& settings) {
  char text[64];
  std::snprintf(text, sizeof text, "iflag %x oflag %x cflag %x lflag %x cc", settings.c_iflag,
                settings.c_oflag, settings.c_cflag, settings.c_lflag);
  std::string description = text;
  for (const cc_t ch : settings.c_cc) description += " " + std::to_string(ch);
  return description;
}

std::string SettingsOf(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return std::string("tcgetattr: ") + std::strerror(errno);
  return DescribeSettings(settings);
}

std::string SettingsAsSet(const termios& settings) {
  const PseudoTerminal terminal = OpenPseudoTerminal(settings);
  const std::string described = SettingsOf(terminal.slave);
  close(terminal.master);
  close(terminal.slave);
  return described;
}

Session StartInTerminalWith(const std::vector<std::string>& args, const termios& settings,
                            const std::string& term, bool output_terminal) {
  TerminalLaunch launch;
  launch.output_terminal = output_terminal;
  return StartInTerminalWith(args, settings, term, launch);
}

Session StartInTerminalWith(const std::vector<std::string>& args, const termios& settings,
                            const std::string& term, const TerminalLaunch& launch) {
  const bool output_terminal = launch.output_terminal;
  const auto [master, slave] = OpenPseudoTerminal(settings, launch.window);
  int out_master = -1, out_slave = -1, errors[2] = {-1, -1};
  if (output_terminal) {
    const PseudoTerminal output = OpenPseudoTerminal(settings, launch.window);
    out_master = output.master;
    out_slave = output.slave;
    if (pipe(errors) != 0) Fail("pipe");
  }
  Session session;
  if (!UnderRunner()) session.waits = OpenWaitReports();
  session.pid = fork();
  if (session.pid < 0) Fail("fork");
  if (session.pid == 0) {
    // A session of its own with the terminal as its controlling one, as under a shell.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(output_terminal ? out_slave : slave, STDOUT_FILENO);
    dup2(output_terminal ? errors[1] : slave, STDERR_FILENO);
    for (const int fd : {master, slave, out_master, out_slave, errors[0], errors[1]}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    if (term.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", term.c_str(), 1);
    }
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
    if (launch.memory_limit > 0) SetLimit(RLIMIT_AS, launch.memory_limit);
    Launch exec_launch;
    exec_launch.preloads = launch.preloads;
    Exec(ProgramCommand(args), exec_launch, session.waits ? session.waits->program_fd : -1);
  }
  if (session.waits) {
    close(session.waits->program_fd);
    session.waits->program_fd = -1;
  }
  session.to_program = master;
  session.terminal = slave;
  session.from_program = master;
  if (output_terminal) {
    close(out_slave);
    close(errors[1]);
    session.from_program = out_master;
    session.errors = errors[0];
  }
  // A terminal that tells no size is taken to be 80 by 24.
  const int rows = launch.window.ws_row != 0 ? launch.window.ws_row : 24;
  const int columns = launch.window.ws_col != 0 ? launch.window.ws_col : 80;
  if (rows <= kLargestScreen && columns <= kLargestScreen) {
    session.screen = std::make_shared<TerminalScreen>(rows, columns);
  }
  return session;
}

void Send(Session& session, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(session.to_program, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write to the program");
    bytes.remove_prefix(static_cast<std::size_t>(n));
    session.sent += static_cast<std::size_t>(n);
  }
}

namespace {

// Whether the child `pid` has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t ended{};
  return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == pid;
}

}  // namespace

std::string SendReceiving(Session& session, std::string_view bytes) {
  std::string received;
  const int flags = fcntl(session.to_program, F_GETFL);
  fcntl(session.to_program, F_SETFL, flags | O_NONBLOCK);
  // A program that has ended reads no more: what it left unread would fill the terminal's
  // input, which the test holds open, and then wait out the patience.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!bytes.empty() && std::chrono::steady_clock::now() < deadline && !Ended(session.pid)) {
    pollfd fd{session.to_program, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, 10) < 0 && errno != EINTR) break;
    if ((fd.revents & POLLIN) != 0) received += ReceiveReady(session);
    if ((fd.revents & POLLOUT) == 0) continue;
    const ssize_t n =
        write(session.to_program, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      session.sent += static_cast<std::size_t>(n);
      deadline = std::chrono::steady_clock::now() + kPatience;
    } else if (errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  fcntl(session.to_program, F_SETFL, flags);
  return received;
}

std::string Receive(const Session& session, std::size_t count, std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{session.from_program, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n =
        read(session.from_program, buffer, std::min(sizeof buffer, count - received.size()));
    if (n <= 0) break;  // the program has gone (a terminal reports EIO then)
    received.append(buffer, static_cast<std::size_t>(n));
  }
  if (session.screen) session.screen->Feed(received);
  return received;
}

std::string ReceiveReady(const Session& session) {
  std::string received = ReadReady(session.from_program);
  if (session.screen) session.screen->Feed(received);
  return received;
}

std::string ReadReady(int fd) {
  std::string received;
  while (true) {
    pollfd ready_fd{fd, POLLIN, 0};
    const int ready = poll(&ready_fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (ready_fd.revents & POLLIN) == 0) return received;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ReceiveErrors(const Session& session, std::chrono::milliseconds timeout) {
  Session errors = session;
  errors.from_program = session.errors;
  errors.screen = nullptr;
  return Receive(errors, std::string::npos, timeout);
}

const TerminalScreen& ScreenNow(const Session& session) {
  if (!session.screen) throw std::logic_error("a session without a screen");
  ReceiveReady(session);
  return *session.screen;
}

std::string DescribeScreen(const TerminalScreen& screen) {
  std::string text = "the screen (" + std::to_string(screen.Rows()) + " x " +
                     std::to_string(screen.Columns()) + "):\n";
  int last = screen.Rows() - 1;
  while (last > screen.CursorRow() && screen.Row(last).empty()) --last;
  for (int row = 0; row <= last; ++row) {
    text += std::to_string(row) + "\t|" + screen.Row(row) + "|\n";
  }
  return text + "cursor at row " + std::to_string(screen.CursorRow()) + ", column " +
         std::to_string(screen.CursorColumn()) + "; " + std::to_string(screen.Bells()) + " bells";
}

::testing::AssertionResult WaitUntilScreenShows(
    const Session& session, const std::function<bool(const TerminalScreen&)>& shows,
    std::chrono::milliseconds timeout) {
  const TerminalScreen& screen = ScreenNow(session);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!shows(screen)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Receive(session, 1, left).empty()) {
      ReceiveReady(session);
      if (shows(screen)) break;
      return ::testing::AssertionFailure() << DescribeScreen(screen);
    }
    ReceiveReady(session);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitUntilScreenShows(const Session& session, std::string_view text,
                                                std::chrono::milliseconds timeout) {
  const ::testing::AssertionResult shown = WaitUntilScreenShows(
      session,
      [&](const TerminalScreen& screen) {
        return screen.TextWithScrolledRows().find(text) != std::string::npos;
      },
      timeout);
  if (shown) return shown;
  return ::testing::AssertionFailure() << "not shown: " << ::testing::PrintToString(text) << "\n"
                                       << shown.message();
}

void ResizeWindow(Session& session, winsize window) {
  if (session.screen) {
    ReceiveReady(session);
    if (window.ws_row > kLargestScreen || window.ws_col > kLargestScreen) {
      session.screen = nullptr;
    } else {
      session.screen->Resize(std::max<int>(window.ws_row, 1), std::max<int>(window.ws_col, 1));
    }
  }
  if (ioctl(session.to_program, TIOCSWINSZ, &window) != 0) Fail("TIOCSWINSZ");
  session.window = std::to_string(window.ws_row) + "x" + std::to_string(window.ws_col);
}

namespace {

// Only a runner's program is watched through /proc: a session of the program itself that takes
// no reports (a start by hand without TakeReportsOfProgram) fails here.
void ExpectWatchable(const Session& session) {
  EXPECT_TRUE(session.waits || UnderRunner())
      << "the session takes no reports of its program's waits (see TakeReportsOfProgram)";
}

}  // namespace

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

int Unread(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

namespace {

// Whether the program is in a call that waits for its standard input, having read every byte sent
// to it where the session tells it (sent through a pipe, or to a terminal held open). Under a
// runner, whose program reports nothing, /proc shows the wait; its terminal sessions hold no
// terminal open (StartInTerminal).
bool BlockedReading(Session& session) {
  ExpectWatchable(session);
  if (!session.waits) return BlockedOnStandardStream(session.pid, Direction::kIn);
  WaitReports& reports = *session.waits;
  TakeReports(reports);
  const bool counted = session.to_program != session.from_program || session.terminal >= 0;
  // After a resize, a program that follows its window's size waits for input once it has asked
  // for the new size: a wait that it began before may be one that the resize has woken.
  std::size_t after = 0;
  if (!session.window.empty() && !reports.window.empty()) {
    if (reports.window != session.window) return false;
    after = reports.window_line;
  }
  return InCall(reports, Direction::kIn, 0, after) &&
         (!counted || reports.stdin_read >= static_cast<long long>(session.sent));
}

::testing::AssertionResult WaitBlockedReading(Session& session, int pending, bool receive) {
  int terminal = -1;
  if (pending < 0 && session.terminal >= 0) {
    pending = session.terminal;
  } else if (pending < 0 && session.to_program == session.from_program) {
    // The input a terminal holds is counted on its program's side.
    terminal = open(ptsname(session.to_program), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    pending = terminal;
  } else if (pending < 0) {
    pending = session.to_program;
  }
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int unread = -1;
  bool blocked = false;
  while (std::chrono::steady_clock::now() < deadline) {
    // The input seen empty, and after that the program asleep in a read: it has taken all it was
    // sent, and as it came back to read, it has dealt with all of it.
    unread = Unread(pending);
    blocked = unread == 0 && BlockedReading(session);
    if (blocked) break;
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(session.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == session.pid) {
      break;
    }
    if (receive) ReceiveReady(session);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // only the pace of the polling
  }
  if (terminal >= 0) close(terminal);
  if (blocked) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program did not come to wait for input (" << unread << " bytes unread)";
}

}  // namespace

::testing::AssertionResult WaitUntilAllRead(Session& session) {
  ExpectWatchable(session);
  const int pending = session.terminal >= 0 ? session.terminal : session.to_program;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (session.waits) TakeReports(*session.waits);
    const bool read = session.waits
                          ? session.waits->stdin_read >= static_cast<long long>(session.sent)
                          : Unread(pending) == 0;
    if (read) return ::testing::AssertionSuccess();
    ReceiveReady(session);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // only the pace of the polling
  }
  return ::testing::AssertionFailure()
         << "the program did not read all that was sent (" << Unread(pending) << " bytes unread)";
}

::testing::AssertionResult WaitUntilBlockedReading(Session& session, int pending) {
  return WaitBlockedReading(session, pending, false);
}

::testing::AssertionResult WaitUntilBlockedReadingWhileReceiving(
    Session& session, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  ::testing::AssertionResult blocked = WaitBlockedReading(session, -1, true);
  while (!blocked && std::chrono::steady_clock::now() < deadline) {
    blocked = WaitBlockedReading(session, -1, true);
  }
  return blocked;
}

namespace {

// Looks until `holds()` is true at `times` looks in a row; false when the program ends or
// kPatience passes first. What /proc shows is looked at twice, so that a moment's wait of a thread
// (for a lock, say) is not taken for the state looked for; what the program reports, once.
template <typename Holds>
bool Seen(pid_t pid, Holds holds, int times) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int looks = 0;
  while (looks < times && std::chrono::steady_clock::now() < deadline && !Ended(pid)) {
    looks = holds() ? looks + 1 : 0;
    if (looks < times) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace
  }
  return looks == times;
}

template <typename Holds>
bool SeenTwice(pid_t pid, Holds holds) {
  return Seen(pid, holds, 2);
}

template <typename Holds>
bool SeenOnce(pid_t pid, Holds holds) {
  return Seen(pid, holds, 1);
}

}  // namespace

::testing::AssertionResult WaitUntilBlockedWriting(const Session& session, int full) {
  ExpectWatchable(session);
  if (session.waits) {
    // A write reported as one that finds no room, or a wait for room, while the first thread is
    // in a call too; or a write begun with room where `full` has none now.
    WaitReports& reports = *session.waits;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && !Ended(session.pid)) {
      TakeReports(reports);
      const auto writes = [](const auto& call) { return call.second.what == 'o'; };
      pollfd room{full, POLLOUT, 0};
      if (reports.calls.contains(static_cast<long>(session.pid)) &&
          (InCall(reports, Direction::kOut) ||
           (full >= 0 && std::any_of(reports.calls.begin(), reports.calls.end(), writes) &&
            poll(&room, 1, 0) == 0))) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // only the pace
    }
    return ::testing::AssertionFailure()
           << "the program did not come to wait for its output to be "
           << "read (" << Unread(session.from_program) << " bytes in the pipe)";
  }
  const bool blocked = SeenTwice(session.pid, [&] {
    const std::vector<ThreadLook> threads = LookAtThreads(session.pid);
    const auto first_asleep = [&](const ThreadLook& look) {
      return look.thread == session.pid && look.state == 'S';
    };
    return std::any_of(threads.begin(), threads.end(), first_asleep) &&
           BlockedOnStandardStream(session.pid, Direction::kOut);
  });
  if (blocked) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program did not come to wait for its output to be "
         << "read (" << Unread(session.from_program) << " bytes in the pipe)";
}

::testing::AssertionResult WaitUntilIdle(const Session& session, int pending) {
  ExpectWatchable(session);
  int unread = -1;
  const auto idle = [&] {
    unread = Unread(pending);
    if (!session.waits) return unread == 0 && AllThreadsWaiting(session.pid);
    TakeReports(*session.waits);
    return unread == 0 && InCall(*session.waits, Direction::kIn);
  };
  if (session.waits ? SeenOnce(session.pid, idle) : SeenTwice(session.pid, idle)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the program did not come to wait for input (" << unread << " bytes unread)";
}

bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds timeout) {
  const auto start = std::chrono::steady_clock::now();
  while (!Ended(pid) && std::chrono::steady_clock::now() - start < timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // only the pace of the polling
  }
  return Ended(pid);
}

::testing::AssertionResult WaitForEnd(Session& session, Outcome& ending,
                                      std::chrono::milliseconds timeout) {
  const bool ended = WaitUntilEnded(session.pid, timeout);
  if (!ended) kill(session.pid, SIGKILL);
  ending.exit_status = Wait(session.pid, &ending);
  session.pid = -1;
  if (ended) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program still ran " << timeout.count() << " ms later, and was killed";
}

::testing::AssertionResult AnswerShown(Session& session, std::string_view answer) {
  if (::testing::AssertionResult waits = WaitUntilBlockedReading(session); !waits) return waits;
  const TerminalScreen& screen = ScreenNow(session);
  const int row = screen.CursorRow();
  const std::vector<std::string>& scrolled = screen.ScrolledRows();
  const std::string above = row > 0            ? screen.Row(row - 1)
                            : scrolled.empty() ? std::string()
                                               : scrolled.back();
  if (above == answer && screen.CursorColumn() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no answer " << ::testing::PrintToString(answer)
                                       << " above the cursor; " << DescribeScreen(screen);
}

::testing::AssertionResult CtrlDEndsWithTerminalAs(Session& session, const std::string& found) {
  Send(session, "\x04");
  Outcome ending;
  const ::testing::AssertionResult ended = WaitForEnd(session, ending);
  const std::string left = SettingsOf(session.terminal);
  EndInputAndWait(session);
  if (!ended) return ended;
  if (ending.exit_status != 0) {
    return ::testing::AssertionFailure()
           << "exit status " << ending.exit_status << ", signal " << ending.signal;
  }
  if (left != found) {
    return ::testing::AssertionFailure()
           << "the terminal was left as " << left << ", found as " << found;
  }
  return ::testing::AssertionSuccess();
}

int EndInputAndWait(Session& session, Outcome* ending) {
  if (session.to_program >= 0 && session.to_program != session.from_program) {
    close(session.to_program);
  }
  const int status = session.pid >= 0 ? Wait(session.pid, ending) : -1;
  close(session.from_program);
  if (session.errors >= 0) close(session.errors);
  if (session.terminal >= 0) close(session.terminal);
  session = {};
  return status;
}

}  // namespace quavix::testing
