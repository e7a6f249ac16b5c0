#include "program_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quavix::testing {
namespace {

std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : std::string(fallback);
}

}  // namespace

std::string ProgramPath() { return EnvOr("QUAVIX_EXE", QUAVIX_BUILT_EXE); }

std::vector<std::string> RunnerWords() {
  std::vector<std::string> words;
  std::istringstream runner(EnvOr("QUAVIX_RUNNER", ""));
  for (std::string word; runner >> word;) words.push_back(word);
  return words;
}

namespace {

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> words = RunnerWords();
  words.push_back(ProgramPath());
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

[[noreturn]] void ExecProgram(const std::vector<std::string>& args) {
  const std::vector<std::string> words = CommandLine(args);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::signal(SIGPIPE, SIG_DFL);
  execvp(argv[0], argv.data());
  _exit(127);
}

namespace {

void Redirect(int fd, const Stream& stream, int pipe_end, int open_flags) {
  if (stream.kind == Stream::kClosed) {
    close(fd);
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

std::string_view LineBreak() { return EnvOr("QUAVIX_LINE_BREAK", "") == "crlf" ? "\r\n" : "\n"; }

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(LineBreak());
  return text;
}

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

Session StartWithPipes(const std::vector<std::string>& args, Stream in, Stream out,
                       std::size_t memory_limit) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) Fail("pipe");
  if (out.kind == Stream::kBrokenPipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  Session session;
  session.pid = fork();
  if (session.pid < 0) Fail("fork");
  if (session.pid == 0) {
    Redirect(STDIN_FILENO, in, in_pipe[0], O_RDONLY);
    Redirect(STDOUT_FILENO, out, out_pipe[1], O_WRONLY | O_CREAT | O_TRUNC);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    if (memory_limit > 0) {
      const rlimit limit{memory_limit, memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    ExecProgram(args);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  session.to_program = in_pipe[1];
  session.from_program = out_pipe[0];
  session.errors = err_pipe[0];
  return session;
}

Outcome RunProgram(const std::vector<std::string>& args, std::string_view input, Stream in,
                   Stream out, std::size_t memory_limit) {
  const Session session = StartWithPipes(args, in, out, memory_limit);
  if (in.kind != Stream::kPipe) input = {};

  // Feed the input and drain both outputs at the same time, so that no side blocks the other.
  Outcome outcome;
  std::array<pollfd, 3> fds = {pollfd{session.to_program, POLLOUT, 0},
                               pollfd{session.from_program, POLLIN, 0},
                               pollfd{session.errors, POLLIN, 0}};
  std::string* sinks[] = {nullptr, &outcome.out, &outcome.err};
  if (input.empty()) {
    close(session.to_program);
    fds[0].fd = -1;
  }
  while (fds[1].fd >= 0 || fds[2].fd >= 0) {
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
  if (fds[0].fd >= 0) close(fds[0].fd);
  outcome.exit_status = Wait(session.pid, &outcome);
  return outcome;
}

Session StartInTerminal(const std::vector<std::string>& args) {
  int master = -1;
  termios settings{};
  cfmakeraw(&settings);
  // A line-by-line terminal without echo, so that the screen holds only the program's answers.
  settings.c_lflag = ICANON;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_iflag = ICRNL;
  settings.c_cflag = CS8 | CREAD;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VMIN] = 1;
  Session session;
  session.pid = forkpty(&master, nullptr, &settings, nullptr);
  if (session.pid < 0) Fail("forkpty");
  if (session.pid == 0) ExecProgram(args);
  session.to_program = master;
  session.from_program = master;
  return session;
}

termios InteractiveSettings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VQUIT] = 28;
  settings.c_cc[VERASE] = 127;
  settings.c_cc[VKILL] = 21;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VSTART] = 17;
  settings.c_cc[VSTOP] = 19;
  settings.c_cc[VSUSP] = 26;
  settings.c_cc[VREPRINT] = 18;
  settings.c_cc[VWERASE] = 23;
  settings.c_cc[VLNEXT] = 22;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  return settings;
}

Session StartInTerminalWith(const std::vector<std::string>& args, const termios& settings,
                            const std::string& term, bool output_terminal) {
  termios copy = settings;
  winsize size{24, 80, 0, 0};
  int master = -1, slave = -1, out_master = -1, out_slave = -1, errors[2] = {-1, -1};
  if (openpty(&master, &slave, nullptr, &copy, &size) != 0) Fail("openpty");
  if (output_terminal) {
    if (openpty(&out_master, &out_slave, nullptr, &copy, &size) != 0) Fail("openpty");
    if (pipe(errors) != 0) Fail("pipe");
  }
  Session session;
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
    ExecProgram(args);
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
  return received;
}

std::string ReceiveErrors(const Session& session, std::chrono::milliseconds timeout) {
  Session errors = session;
  errors.from_program = session.errors;
  return Receive(errors, std::string::npos, timeout);
}

namespace {

// What a descriptor refers to ("pipe:[1234]", "/dev/pts/5"), for `pid` or, with 0, this process.
std::string Target(pid_t pid, long fd) {
  const std::string path = (pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid)) +
                           "/fd/" + std::to_string(fd);
  char target[256];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Whether the main thread of `pid` is blocked in a read of the object `input`. Under a runner
// such as Wine the program's standard input is one of the runner's own descriptors.
bool BlockedReading(pid_t pid, const std::string& input) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string call, argument;
  file >> call >> argument;
  if (call != std::to_string(SYS_read) || !argument.starts_with("0x")) return false;
  return Target(pid, std::stol(argument.substr(2), nullptr, 16)) == input;
}

// The bytes the process has read so far, from /proc/PID/io; -1 when that cannot be read.
long long BytesRead(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; file >> name;) {
    long long value = 0;
    file >> value;
    if (name == "rchar:") return value;
  }
  return -1;
}

}  // namespace

bool WaitUntilBlockedReading(Session& session, std::chrono::milliseconds timeout) {
  const int input = session.terminal >= 0 ? session.terminal : session.to_program;
  const std::string target = Target(0, input);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A pipe shows at once what is not read yet. A terminal hands bytes on to the program's side
    // a little later, so there what the program has read is counted too.
    int waiting = 0;
    ioctl(input, FIONREAD, &waiting);
    if (waiting == 0 && BlockedReading(session.pid, target)) {
      const long long read = BytesRead(session.pid);
      if (session.terminal < 0) return true;
      if (session.read_base < 0 && session.sent == 0) session.read_base = read;
      if (session.read_base >= 0 &&
          read >= session.read_base + static_cast<long long>(session.sent)) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // polling for the sign, no more
  }
  return false;
}

int EndInputAndWait(Session& session) {
  if (session.to_program != session.from_program) close(session.to_program);
  const int status = Wait(session.pid, nullptr);
  close(session.from_program);
  if (session.errors >= 0) close(session.errors);
  if (session.terminal >= 0) close(session.terminal);
  session = {};
  return status;
}

}  // namespace quavix::testing
