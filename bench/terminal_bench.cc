// Times a paste at a pseudo-terminal: `quavix_terminal_bench [options] -- COMMAND [ARGS...]`.
//
// Opens a pseudo-terminal set as a shell leaves it (echo, whole lines, 80x24), starts COMMAND on
// it in a session of its own, waits until it has taken the terminal (line mode off) and is blocked
// waiting for input, then writes the whole paste at once while it reads everything the command
// writes, and stops the clock when all the answers are there:
//   --answer TEXT   when the row TEXT (and a line end) has come: the answer to the paste's last
//                   line, which no earlier line may get; the command is then sent Ctrl-D, which
//                   must end it, and its resident memory is read while it waits for that key;
//   --echoed        when every byte of the paste has come back twice, echoed by the terminal and
//                   copied by the command (`sh -c 'stty -icanon; exec cat'`), which then ends by
//                   the hang-up of the terminal.
// Other options: --paste FILE (the bytes pasted), --term VALUE (TERM for the command; `--term ""`
// leaves it unset), --timeout SECONDS (default 60, from the start to the end of the command).
//
// Prints one line: `seconds=S peak_kib=K after_kib=A`: S the wall time from the first byte pasted
// to the last answer, K the command's peak resident memory (wait4's rusage, or VmHWM after the
// answer where that is more), A its VmRSS after the answer (0 with --echoed). Exit status 0; 2 when
// the time ran out (the command is then killed), 1 for any other failure, each with a message on
// standard error. Linux only (it reads /proc).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string paste_file;
  std::optional<std::string> term;
  std::string answer;
  bool echoed = false;
  double timeout_seconds = 60;
  std::vector<char*> command;
};

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr,
               "quavix_terminal_bench: %s\nusage: quavix_terminal_bench --paste FILE "
               "(--answer TEXT | --echoed) [--term VALUE] [--timeout SECONDS] -- COMMAND...\n",
               message);
  std::exit(1);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "quavix_terminal_bench: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--echoed") {
      options.echoed = true;
      continue;
    }
    if (i + 1 >= argc) Usage("an option without its value");
    const char* value = argv[++i];
    if (arg == "--paste") {
      options.paste_file = value;
    } else if (arg == "--term") {
      if (*value != '\0') options.term = value;
    } else if (arg == "--answer") {
      options.answer = value;
    } else if (arg == "--timeout") {
      options.timeout_seconds = std::atof(value);
    } else {
      Usage("unknown option");
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  options.command.push_back(nullptr);
  if (options.command.size() < 2) Usage("no command");
  if (options.paste_file.empty()) Usage("no paste");
  if (options.echoed == !options.answer.empty()) Usage("give one of --answer and --echoed");
  if (options.timeout_seconds <= 0) Usage("a timeout must be above 0");
  return options;
}

// A terminal as an interactive shell leaves it for the program it starts.
termios ShellSettings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  const std::pair<int, cc_t> keys[] = {{VINTR, 3},     {VQUIT, 28},   {VERASE, 127}, {VKILL, 21},
                                       {VEOF, 4},      {VSTART, 17},  {VSTOP, 19},   {VSUSP, 26},
                                       {VREPRINT, 18}, {VWERASE, 23}, {VLNEXT, 22},  {VMIN, 1},
                                       {VTIME, 0}};
  for (const auto& [index, key] : keys) settings.c_cc[index] = key;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  return settings;
}

// The bytes that come back from a terminal with these settings, line mode off, when each pasted
// byte is echoed and then copied by the command: CR becomes LF (ICRNL), LF goes out as CR LF
// (ONLCR), a control character echoes as ^X (ECHOCTL). The paste must hold no key the terminal
// acts on (signal keys, Ctrl-S, Ctrl-Q).
std::size_t EchoedAndCopied(std::string_view paste) {
  std::size_t count = 0;
  for (const char c : paste) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      count += 4;
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      count += 3;
    } else {
      count += 2;
    }
  }
  return count;
}

// Whether the process is asleep in a call that waits for input, as /proc tells.
bool WaitsForInput(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  std::ifstream file(path);
  long number = -1;
  if (!(file >> number)) return false;  // "running", or gone
  static constexpr long kWaits[] = {
      SYS_read,        SYS_readv,
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
      SYS_ppoll,       SYS_pselect6,
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
      SYS_epoll_pwait,
  };
  for (const long wait : kWaits) {
    if (number == wait) return true;
  }
  return false;
}

// A field of the process's memory in KiB, as /proc tells it now ("VmRSS", "VmHWM"; 0 where it
// does not tell).
long MemoryKib(pid_t pid, std::string_view field) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::atol(line.c_str() + field.size() + 1);
    }
  }
  return 0;
}

struct Run {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point deadline;
  bool exited = false;
  rusage usage{};
  int status = 0;
};

// What the command is doing, for a message: "running", or the call it sleeps in as /proc tells.
std::string DoingNow(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  std::ifstream file(path);
  std::string call;
  file >> call;
  return call.empty() ? "unknown" : call == "running" ? call : "in system call " + call;
}

[[noreturn]] void TimedOut(Run& run, const char* stage) {
  std::fprintf(stderr, "quavix_terminal_bench: the command is %s\n", DoingNow(run.pid).c_str());
  kill(-run.pid, SIGKILL);
  kill(run.pid, SIGKILL);
  waitpid(run.pid, nullptr, 0);
  std::fprintf(stderr, "quavix_terminal_bench: timeout %s\n", stage);
  std::exit(2);
}

int MillisecondsLeft(const Run& run) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(run.deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Whether the command has ended; takes its status and rusage when it has.
bool Reaped(Run& run) {
  if (run.exited) return true;
  const pid_t got = wait4(run.pid, &run.status, WNOHANG, &run.usage);
  if (got < 0) Fail("wait4");
  run.exited = got == run.pid;
  return run.exited;
}

// Reads what the command wrote, within `wait_ms`; false at the terminal's end (hang-up).
bool Drain(Run& run, int wait_ms, std::string& got) {
  got.clear();
  pollfd fd{run.master, POLLIN, 0};
  const int ready = poll(&fd, 1, wait_ms);
  if (ready < 0 && errno != EINTR) Fail("poll");
  if (ready <= 0) return true;
  char buffer[1 << 16];
  const ssize_t n = read(run.master, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;  // EIO: no process holds the terminal any more
  got.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// Waits until the command holds the terminal out of line mode and is blocked reading it, taking
// (and dropping) what it writes meanwhile.
void AwaitReader(Run& run) {
  std::string got;
  for (;;) {
    termios now{};
    if (tcgetattr(run.master, &now) != 0) Fail("tcgetattr");
    if ((now.c_lflag & ICANON) == 0 && WaitsForInput(run.pid)) return;
    if (Reaped(run)) {
      std::fprintf(stderr, "quavix_terminal_bench: the command ended before it read\n");
      std::exit(1);
    }
    if (MillisecondsLeft(run) == 0) TimedOut(run, "before the command read");
    if (!Drain(run, 1, got)) {
      std::fprintf(stderr, "quavix_terminal_bench: the command left the terminal\n");
      std::exit(1);
    }
  }
}

// Finds the row `text` in the output as it comes in pieces: `text` and a line end (CR LF where
// the terminal adds the CR, LF where it was told not to).
struct RowFinder {
  std::string text;
  std::string tail;  // the last bytes seen, fewer than a row with CR LF
  // Whether the row came again in `got`.
  bool Feed(std::string_view got) {
    tail.append(got);
    const bool found = tail.find(text + "\r\n") != std::string::npos ||
                       tail.find(text + "\n") != std::string::npos;
    const std::size_t keep = found ? 0 : text.size() + 1;
    if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    return found;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);

  Run run;
  run.deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(options.timeout_seconds * 1000));
  termios settings = ShellSettings();
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  int slave = -1;
  if (openpty(&run.master, &slave, nullptr, &settings, &size) != 0) Fail("openpty");
  run.pid = fork();
  if (run.pid < 0) Fail("fork");
  if (run.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
    close(slave);
    close(run.master);
    if (options.term) {
      setenv("TERM", options.term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "quavix_terminal_bench: cannot start %s: %s\n", options.command[0],
                 std::strerror(errno));
    _exit(127);
  }
  if (fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK) != 0) Fail("fcntl");
  // Read only now: the child's peak memory in wait4's rusage counts what it held before its exec,
  // a copy of this process as it was at the fork.
  std::ifstream paste_file(options.paste_file, std::ios::binary);
  if (!paste_file) Fail("cannot read the paste");
  const std::string paste((std::istreambuf_iterator<char>(paste_file)),
                          std::istreambuf_iterator<char>());

  AwaitReader(run);

  // The paste, written as fast as the terminal takes it, while everything the command writes is
  // read.
  // With --echoed, the terminal drops echoes that it has no room for when the output is not read
  // at once (on a busy machine): then the count never comes, but the command's copy of the
  // paste's last line does, as the last bytes, once it has read all the paste.
  const std::size_t expected = options.echoed ? EchoedAndCopied(paste) : 0;
  std::string_view last_line(paste);
  if (last_line.ends_with('\n')) last_line.remove_suffix(1);
  if (last_line.ends_with('\r')) last_line.remove_suffix(1);
  last_line.remove_prefix(std::min(last_line.size(), last_line.find_last_of("\r\n") + 1));
  RowFinder finder{options.echoed ? std::string(last_line) : options.answer, ""};
  std::optional<Clock::time_point> last_copy;
  std::size_t received = 0;
  std::size_t sent = 0;
  bool done = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point answered = start;
  std::vector<char> buffer(1 << 16);
  while (!done) {
    pollfd fd{run.master, static_cast<short>(POLLIN | (sent < paste.size() ? POLLOUT : 0)), 0};
    const int left = MillisecondsLeft(run);
    const int ready = poll(&fd, 1, options.echoed ? std::min(left, 100) : left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("poll");
    if (ready == 0 && options.echoed && last_copy && sent == paste.size()) {
      // Quiet for a while after the last line came: it was the copy if the command has read all.
      int unread = -1;
      if (ioctl(slave, TIOCINQ, &unread) == 0 && unread == 0 && WaitsForInput(run.pid)) {
        std::fprintf(stderr, "quavix_terminal_bench: the terminal dropped %zu echoed bytes\n",
                     expected - received);
        answered = *last_copy;
        break;
      }
    }
    if (ready == 0 && left > 0) continue;
    if (ready == 0) {
      std::fprintf(stderr, "quavix_terminal_bench: %zu of %zu bytes pasted, %zu read\n", sent,
                   paste.size(), received);
      TimedOut(run, "before all the answers came");
    }
    if ((fd.revents & POLLOUT) != 0) {
      const ssize_t n = write(run.master, paste.data() + sent, paste.size() - sent);
      if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("write to the terminal");
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(run.master, buffer.data(), buffer.size());
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        std::fprintf(stderr,
                     "quavix_terminal_bench: the command left the terminal before its answers "
                     "(%zu of %zu bytes pasted, %zu read)\n",
                     sent, paste.size(), received);
        return 1;
      }
      if (n > 0) {
        received += static_cast<std::size_t>(n);
        const bool row = finder.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (row) last_copy = Clock::now();
        done = options.echoed ? received >= expected : row;
        if (done) answered = Clock::now();
      }
    }
  }
  close(slave);

  long after_kib = 0;
  long high_kib = 0;  // the peak as /proc tells it; rusage's may lag behind it
  std::string got;
  if (options.echoed) {
    close(run.master);  // the hang-up ends the command
    run.master = -1;
    while (!Reaped(run)) {
      if (MillisecondsLeft(run) == 0) TimedOut(run, "after the hang-up");
      usleep(1000);
    }
  } else {
    // The resident memory while the command waits for the next line, then Ctrl-D to end it.
    while (!WaitsForInput(run.pid)) {
      if (Reaped(run)) break;
      if (MillisecondsLeft(run) == 0) TimedOut(run, "waiting for the next line");
      if (!Drain(run, 1, got)) break;
    }
    after_kib = MemoryKib(run.pid, "VmRSS");
    high_kib = MemoryKib(run.pid, "VmHWM");
    const char end_of_input = 4;
    if (write(run.master, &end_of_input, 1) != 1) Fail("write Ctrl-D");
    while (!Reaped(run)) {
      if (MillisecondsLeft(run) == 0) TimedOut(run, "after Ctrl-D");
      if (!Drain(run, 10, got)) {
        // Hung up: the command has closed the terminal; it ends now.
        while (!Reaped(run)) {
          if (MillisecondsLeft(run) == 0) TimedOut(run, "after Ctrl-D");
          usleep(1000);
        }
      }
    }
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
      std::fprintf(stderr, "quavix_terminal_bench: Ctrl-D did not end the command with status 0\n");
      return 1;
    }
  }

  const double seconds = std::chrono::duration<double>(answered - start).count();
  std::printf("seconds=%.6f peak_kib=%ld after_kib=%ld\n", seconds,
              std::max(run.usage.ru_maxrss, high_kib), after_kib);
  return 0;
}
