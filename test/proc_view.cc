#include "proc_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "program_session.h"

namespace quavix::testing {

namespace {

// What a descriptor refers to; two descriptors that refer to the same pipe or terminal have the
// same identity.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& proc_fd_path) {
  struct stat info {};
  if (stat(proc_fd_path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, info.st_rdev};
}

// Processes come and go while /proc is read: what has gone reads as nothing.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// The process and every process below it (a runner may start the program as a child of its own).
std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
  for (const std::string& name : Entries("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(ReadProcFile("/proc/" + name + "/stat"));
    std::string line;
    std::getline(stat, line);
    const std::size_t end_of_name = line.rfind(')');
    if (end_of_name == std::string::npos) continue;
    std::istringstream rest(line.substr(end_of_name + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> tree = {root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [process, parent] : parents) {
      if (parent == tree[i]) tree.push_back(process);
    }
  }
  return tree;
}

// The descriptor that a thread in the system call `number`, with `first` as its first argument,
// waits to read from (kIn) or write to (kOut); -1 for a call that is no read or write. A runner
// (Wine) reads and writes a program's pipes in blocking calls of its own.
long DescriptorWaitedOn(long number, unsigned long first, Direction direction) {
  const bool reads = number == SYS_read || number == SYS_readv || number == SYS_pread64;
  const bool writes = number == SYS_write || number == SYS_writev || number == SYS_pwrite64;
  return (direction == Direction::kIn ? reads : writes) ? static_cast<long>(first) : -1;
}

}  // namespace

bool ProcShowsOwnCalls() {
  // The call that /proc/self/syscall shows is the read of it.
  static const bool own = [] {
    std::istringstream call(ReadProcFile("/proc/self/syscall"));
    long number = -1;
    return call >> number && number == SYS_read;
  }();
  return own;
}

namespace {

// A test that reads /proc itself needs Linux, and says so by its name, which a build farm's run
// leaves out by the label it gives (end_to_end_labels.cmake): a test that does not is failed here,
// so that none runs there unnoticed. Under a runner /proc stands in for the program's reports.
void ExpectNamedLinux() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr || UnderRunner()) return;
  const std::string_view suite = test->test_suite_name();
  EXPECT_TRUE(suite.starts_with("Linux"))
      << test->test_suite_name() << "." << test->name()
      << " reads /proc: its suite's name, or its instantiation's, must begin with Linux";
}

}  // namespace

std::string ReadProcFile(pid_t pid, const std::string& name) {
  ExpectNamedLinux();
  return ReadProcFile("/proc/" + std::to_string(pid) + "/" + name);
}

unsigned long long SignalsOf(pid_t pid, std::string_view field) {
  std::istringstream status(ReadProcFile(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
  }
  return 0;
}

bool Ignores(pid_t pid, int signal) {
  return ((SignalsOf(pid, "SigIgn") >> (signal - 1)) & 1) != 0;
}

std::vector<pid_t> ProcessesBelow(pid_t root) {
  ExpectNamedLinux();
  std::vector<pid_t> tree = ProcessTree(root);
  tree.erase(tree.begin());
  return tree;
}

bool BlockedOnStandardStream(pid_t root, Direction direction) {
  const std::optional<Identity> stream = IdentityOf(
      "/proc/" + std::to_string(root) + (direction == Direction::kIn ? "/fd/0" : "/fd/1"));
  if (!stream) return false;
  for (const pid_t process : ProcessTree(root)) {
    const std::string proc = "/proc/" + std::to_string(process);
    for (const std::string& task : Entries(proc + "/task")) {
      std::istringstream call(ReadProcFile(proc + "/task/" + task + "/syscall"));
      long number = -1;
      unsigned long first = 0;
      if (!(call >> number >> std::hex >> first)) continue;
      const long fd = DescriptorWaitedOn(number, first, direction);
      if (fd >= 0 && IdentityOf(proc + "/fd/" + std::to_string(fd)) == stream) return true;
    }
  }
  return false;
}

std::vector<ThreadLook> LookAtThreads(pid_t pid) {
  std::vector<ThreadLook> looks;
  const std::string proc = "/proc/" + std::to_string(pid) + "/task/";
  for (const std::string& task : Entries(proc)) {
    ThreadLook look;
    look.thread = static_cast<pid_t>(std::stol(task));
    const std::string stat = ReadProcFile(proc + task + "/stat");
    if (const std::size_t end_of_name = stat.rfind(')');
        end_of_name != std::string::npos && end_of_name + 2 < stat.size()) {
      look.state = stat[end_of_name + 2];
    }
    std::istringstream call(ReadProcFile(proc + task + "/syscall"));
    if (!(call >> look.call)) look.call = -1;
    looks.push_back(look);
  }
  return looks;
}

bool AllThreadsWaiting(pid_t pid) {
  // Some systems (arm64) have only the newer calls.
  static constexpr long kWaitingCalls[] = {
      SYS_read,        SYS_readv,        SYS_ppoll, SYS_pselect6,
      SYS_epoll_pwait, SYS_epoll_pwait2, SYS_futex,
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
  };
  const std::vector<ThreadLook> threads = LookAtThreads(pid);
  return !threads.empty() &&
         std::all_of(threads.begin(), threads.end(), [](const ThreadLook& look) {
           return look.state == 'S' && std::find(std::begin(kWaitingCalls), std::end(kWaitingCalls),
                                                 look.call) != std::end(kWaitingCalls);
         });
}

}  // namespace quavix::testing
