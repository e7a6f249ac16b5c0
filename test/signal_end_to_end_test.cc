// Signals and awkward streams while standard input and output are pipes or files: a request from
// outside to end the program (SIGINT, SIGTERM, SIGHUP) in each state the program can be in, writes
// that fail, signals that end the program without writing out, signals ignored from the start, and
// streams that do not block. Each case checks how the program ended, what of its answers arrived
// and what it reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "proc_view.h"
#include "program_session.h"

namespace quavix::testing {
namespace {

using std::chrono::milliseconds;

// Output to a file or pipe goes in blocks of this size.
constexpr std::size_t kBlockSize = 128;

// Enough answers to fill an output pipe and all the room the program has for blocks behind it.
constexpr int kManyLines = 60000;

// Lines that alternate between two commands, and the answers they are given.
struct LineRun {
  std::string input;
  std::string answers;
};

LineRun MakeRun(int lines, std::string_view last_line = "") {
  LineRun run;
  for (int i = 0; i < lines; ++i) {
    run.input += i % 2 == 0 ? "4\n" : "+8.\n";
    run.answers += Lines({i % 2 == 0 ? "4" : "4 + 8 + 16"});
  }
  run.input += last_line;
  return run;
}

// A file of the test's own, gone with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& name, std::string_view content = "")
      : path_(std::filesystem::path(::testing::TempDir()) / ("quavix_signal_" + name)) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// What a case expects of the answers that arrived.
enum class Arrival {
  kAll,          // every answer given, the last part of a block included
  kWholeBlocks,  // a prefix of the answers in whole blocks, as the write-out could not finish
  kUpToLimit,    // the answers as far as the file-size limit, a whole number of blocks
  kNothing,
  kUnseen,  // the output cannot be read back
};

::testing::AssertionResult Arrived(const std::string& out, const std::string& answers,
                                   Arrival arrival, std::size_t limit = 0) {
  const auto failure = [&] {
    return ::testing::AssertionFailure()
           << out.size() << " bytes arrived of " << answers.size() << ": ";
  };
  const bool prefix = answers.starts_with(out);
  switch (arrival) {
    case Arrival::kAll:
      if (out != answers) return failure() << "not all the answers";
      break;
    case Arrival::kWholeBlocks:
      if (!prefix) return failure() << "not a prefix of the answers";
      if (out.size() % kBlockSize != 0 && out != answers) return failure() << "a block cut short";
      break;
    case Arrival::kUpToLimit:
      if (out != answers.substr(0, limit)) {
        return failure() << "not the answers up to the limit of " << limit << " bytes";
      }
      break;
    case Arrival::kNothing:
      if (!out.empty()) return failure() << "something";
      break;
    case Arrival::kUnseen:
      break;
  }
  return ::testing::AssertionSuccess();
}

// A test that runs the program in `session_` and kills it, if it still runs, when the test ends
// early.
class SignalTest {
 protected:
  ~SignalTest() {
    if (session_.pid > 0) kill(session_.pid, SIGKILL);
    EndInputAndWait(session_);
  }

  Session session_;
};

// The request to end in the states the program can be in. Whatever the state, the program ends by
// that signal within a moment.
enum class State {
  kReadingPipe,       // waiting for more lines on a pipe, part of a block of answers buffered
  kFullPipe,          // held up by a full output pipe: its writer thread in the write, itself
                      // waiting for room in its queue of blocks
  kFullPipeNoThread,  // the same where no writer thread could start: the program in the write
  kSlowReader,        // the output pipe read a byte a millisecond: the queued blocks would take
                      // minutes to drain
  kSignalBeforeWait,  // the signal comes the instant before the program first waits for input
};

struct EndingCase {
  std::string name;
  int signal;
  State state;
  Arrival arrival;
  std::string errors;  // on standard error
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndingRequest : public SignalTest, public ::testing::TestWithParam<EndingCase> {
 protected:
  void SetUp() override {
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals to the program itself";
    const State state = GetParam().state;
    if ((state == State::kFullPipeNoThread || state == State::kSignalBeforeWait) &&
        !PreloadsWork()) {
      GTEST_SKIP() << kNoPreloads;
    }
  }
};

// Reads `fd` a byte a millisecond, as a slow consumer does, until told to stop, then the rest at
// once, up to the end.
class SlowReader {
 public:
  explicit SlowReader(int fd)
      : thread_([this, fd] {
          char byte = 0;
          while (!stop_ && read(fd, &byte, 1) == 1) {
            received_ += byte;
            std::this_thread::sleep_for(milliseconds(1));  // the reader's pace
          }
          char buffer[65536];
          for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            received_.append(buffer, static_cast<std::size_t>(n));
          }
        }) {}
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;
  ~SlowReader() { Finish(); }

  // What arrived, once the writer has gone.
  const std::string& Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};

TEST_P(EndingRequest, EndsByTheSignal) {
  const EndingCase& c = GetParam();
  const bool many = c.state == State::kFullPipe || c.state == State::kFullPipeNoThread ||
                    c.state == State::kSlowReader;
  // Reading a pipe: 70 answers, of which three blocks go out before the program waits for more and
  // the rest waits in the buffer, the last line in it cut in two by the block's end. Before the
  // first wait: two answers, less than a block. Held up by the output: more answers than the pipe
  // and the program's queue of blocks together take.
  const LineRun run = MakeRun(many ? kManyLines : c.state == State::kReadingPipe ? 70 : 2);
  const TempFile input_file(c.name + "_input", many ? run.input : "");
  Launch launch;
  std::optional<SlowReader> reader;
  int held_input = -1;  // the test's end of an input pipe, held open to the end
  switch (c.state) {
    case State::kReadingPipe:
      session_ = StartWith({}, launch);
      Send(session_, run.input);
      ASSERT_TRUE(WaitUntilBlockedReading(session_));
      break;
    case State::kFullPipe:
    case State::kFullPipeNoThread:
    case State::kSlowReader:
      launch.in = {Stream::kPath, input_file.path()};
      if (c.state == State::kFullPipeNoThread) launch.preloads = {QUAVIX_NO_THREADS};
      session_ = StartWith({}, launch);
      ASSERT_TRUE(WaitUntilBlockedWriting(session_));
      if (c.state == State::kSlowReader) reader.emplace(session_.from_program);
      break;
    case State::kSignalBeforeWait: {
      // The lines lie in the pipe before the program starts: it answers them, then goes to wait.
      int ends[2] = {-1, -1};
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      ASSERT_EQ(write(ends[1], run.input.data(), run.input.size()),
                static_cast<ssize_t>(run.input.size()));
      held_input = ends[1];
      launch.in = {Stream::kDescriptor, "", ends[0]};
      launch.preloads = {QUAVIX_SIGNAL_BEFORE_WAIT};
      session_ = StartWith({}, launch);
      close(ends[0]);
      break;
    }
  }
  if (c.state != State::kSignalBeforeWait) {
    ASSERT_EQ(kill(session_.pid, c.signal), 0);
  }
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending)) << "after " << SignalName(c.signal);
  if (held_input >= 0) close(held_input);
  const std::string out = reader ? reader->Finish() : Receive(session_, std::string::npos);
  EXPECT_EQ(ending.signal, c.signal) << "exit status " << ending.exit_status;
  EXPECT_TRUE(Arrived(out, run.answers, c.arrival));
  EXPECT_EQ(ReceiveErrors(session_), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    SignalsAndStates, EndingRequest,
    ::testing::Values(
        EndingCase{"SIGINT_ReadingPipe", SIGINT, State::kReadingPipe, Arrival::kAll, ""},
        EndingCase{"SIGTERM_ReadingPipe", SIGTERM, State::kReadingPipe, Arrival::kAll, ""},
        EndingCase{"SIGHUP_ReadingPipe", SIGHUP, State::kReadingPipe, Arrival::kAll, ""},
        EndingCase{"SIGINT_FullPipe", SIGINT, State::kFullPipe, Arrival::kWholeBlocks, ""},
        EndingCase{"SIGTERM_FullPipe", SIGTERM, State::kFullPipe, Arrival::kWholeBlocks, ""},
        EndingCase{"SIGHUP_FullPipe", SIGHUP, State::kFullPipe, Arrival::kWholeBlocks, ""},
        EndingCase{"SIGINT_FullPipeNoThread", SIGINT, State::kFullPipeNoThread,
                   Arrival::kWholeBlocks, "no thread\n"},
        EndingCase{"SIGTERM_FullPipeNoThread", SIGTERM, State::kFullPipeNoThread,
                   Arrival::kWholeBlocks, "no thread\n"},
        EndingCase{"SIGHUP_FullPipeNoThread", SIGHUP, State::kFullPipeNoThread,
                   Arrival::kWholeBlocks, "no thread\n"},
        EndingCase{"SIGTERM_SlowReader", SIGTERM, State::kSlowReader, Arrival::kWholeBlocks, ""},
        EndingCase{"SIGTERM_JustBeforeWaitingForInput", SIGTERM, State::kSignalBeforeWait,
                   Arrival::kAll, "SIGTERM before the wait\n"}),
    [](const auto& param_info) { return param_info.param.name; });

// A write of standard output that fails, on each path by which output is written: reported on
// standard error, after which the program ends with exit status 1, or, for the write-out on a
// request to end, by that signal. A file-size limit is such a failure like any other, not the end
// of the process by SIGXFSZ.
enum class Output { kFile, kDevFull, kBrokenPipe };

struct FailedWriteCase {
  std::string name;
  int lines;              // answers given
  std::string last_line;  // sent after them
  bool writer_thread;     // false: no thread can start
  Output output;
  std::optional<rlim_t> file_size_limit;  // a whole number of blocks
  int signal;                             // sent once the program waits for more input;
                                          // 0: the input ends instead
  std::string reason;                     // of the report
  Arrival arrival;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public SignalTest, public ::testing::TestWithParam<FailedWriteCase> {
 protected:
  void SetUp() override {
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals and limits";
    if (!GetParam().writer_thread && !PreloadsWork()) {
      GTEST_SKIP() << kNoPreloads;
    }
  }
};

TEST_P(FailedWrite, IsReported) {
  const FailedWriteCase& c = GetParam();
  const LineRun run = MakeRun(c.lines, c.last_line);
  // Without a signal the program reads its input from a file and never waits for it.
  const TempFile input_file(c.name + "_input", c.signal == 0 ? run.input : "");
  const TempFile output_file(c.name + "_output");
  Launch launch;
  if (c.signal == 0) launch.in = {Stream::kPath, input_file.path()};
  if (c.output == Output::kFile) launch.out = {Stream::kPath, output_file.path()};
  if (c.output == Output::kDevFull) launch.out = {Stream::kPath, "/dev/full"};
  if (c.output == Output::kBrokenPipe) launch.out = {Stream::kBrokenPipe, "", -1};
  launch.file_size_limit = c.file_size_limit;
  if (!c.writer_thread) launch.preloads = {QUAVIX_NO_THREADS};
  session_ = StartWith({}, launch);
  if (c.signal != 0) {
    Send(session_, run.input);
    ASSERT_TRUE(WaitUntilBlockedReading(session_));
    ASSERT_EQ(kill(session_.pid, c.signal), 0);
  }
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  if (c.signal != 0) {
    EXPECT_EQ(ending.signal, c.signal) << "exit status " << ending.exit_status;
  } else {
    EXPECT_EQ(ending.exit_status, 1) << "ended by signal " << ending.signal;
  }
  const std::string out = c.output == Output::kFile ? ReadFile(output_file.path()) : "";
  EXPECT_TRUE(Arrived(out, run.answers, c.arrival, c.file_size_limit.value_or(0)));
  std::string errors = ReceiveErrors(session_);
  if (!c.writer_thread) {
    EXPECT_TRUE(errors.starts_with("no thread\n")) << errors;
    errors.erase(0, errors.find('\n') + 1);
  }
  EXPECT_TRUE(IsFatalReport(errors, "cannot write standard output", c.reason));
}

// 70 answers are 455 bytes: three whole blocks, and the rest is written last.
INSTANTIATE_TEST_SUITE_P(
    Paths, FailedWrite,
    ::testing::Values(
        FailedWriteCase{"FileSizeLimit_WriterThread", kManyLines, "", true, Output::kFile,
                        64 * kBlockSize, 0, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_NoWriterThread", kManyLines, "", false, Output::kFile,
                        64 * kBlockSize, 0, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_LastWriteAtEndOfInput", 70, "", true, Output::kFile,
                        3 * kBlockSize, 0, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_LastWriteAtQuit", 70, "q\n", true, Output::kFile,
                        3 * kBlockSize, 0, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_LastWriteNoWriterThread", 70, "", false, Output::kFile,
                        3 * kBlockSize, 0, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_WriteOutOnSIGTERM", 70, "", true, Output::kFile,
                        3 * kBlockSize, SIGTERM, "File too large", Arrival::kUpToLimit},
        FailedWriteCase{"FileSizeLimit_WriteOutOnSIGHUPNoWriterThread", 70, "", false,
                        Output::kFile, 3 * kBlockSize, SIGHUP, "File too large",
                        Arrival::kUpToLimit},
        FailedWriteCase{"DevFull_WriteOutOnSIGINT", 3, "", true, Output::kDevFull, std::nullopt,
                        SIGINT, "No space left on device", Arrival::kUnseen},
        FailedWriteCase{"BrokenPipe_WriteOutOnSIGTERM", 3, "", true, Output::kBrokenPipe,
                        std::nullopt, SIGTERM, "Broken pipe", Arrival::kUnseen}),
    [](const auto& param_info) { return param_info.param.name; });

// Signals that end a process without being a request to end: the program does not write out the
// answers it holds, and ends by the signal.
class SignalThatDoesNotWriteOut : public SignalTest, public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals to the program itself";
  }
};

TEST_P(SignalThatDoesNotWriteOut, EndsByItWithNothingWritten) {
  Launch launch;
  launch.no_core_dump = true;
  session_ = StartWith({}, launch);
  Send(session_, "4\n+8\n*2\n");  // three answers, less than a block
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  ASSERT_EQ(kill(session_.pid, GetParam()), 0);
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  EXPECT_EQ(ending.signal, GetParam()) << "exit status " << ending.exit_status;
  EXPECT_EQ(Receive(session_, std::string::npos), "");
  EXPECT_EQ(ReceiveErrors(session_), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalThatDoesNotWriteOut,
                         ::testing::Values(SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                                           SIGPROF),
                         [](const auto& param_info) { return SignalName(param_info.param); });

// A signal that the caller set to be ignored (nohup, a background job of a script) stays ignored.
class IgnoredSignal : public SignalTest, public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals to the program itself";
  }
};

TEST_P(IgnoredSignal, StaysIgnored) {
  const int signal = GetParam();
  Launch launch;
  launch.ignored_signals = {signal};
  session_ = StartWith({}, launch);
  Send(session_, "4\n+8\n");
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  EXPECT_TRUE(Ignores(session_.pid, signal));
  ASSERT_EQ(kill(session_.pid, signal), 0);
  // The program goes on: it answers what comes after the signal, and ends at the end of input.
  Send(session_, "*2\n");
  close(session_.to_program);
  session_.to_program = -1;
  EXPECT_EQ(Receive(session_, std::string::npos), Lines({"4", "4 + 8", "2 + 4"}));
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  EXPECT_EQ(ending.exit_status, 0);
  EXPECT_EQ(ending.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Linux, IgnoredSignal, ::testing::Values(SIGINT, SIGHUP, SIGTERM),
                         [](const auto& param_info) { return SignalName(param_info.param); });

// Standard input or output handed over with O_NONBLOCK set on the file description that the test
// shares with the program: the program waits where a read or write would block, gives the full
// answers and leaves the description's flags as they were.
struct NonBlockingCase {
  std::string name;
  bool input;
  bool output;
};

void PrintTo(const NonBlockingCase& c, std::ostream* os) { *os << c.name; }

class NonBlockingStreams : public SignalTest, public ::testing::TestWithParam<NonBlockingCase> {
 protected:
  void SetUp() override {
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    if (UnderRunner()) GTEST_SKIP() << "POSIX descriptors and /proc";
  }
};

// Writes all of `bytes` to `fd`, then closes it; stops early where the reader has gone.
void WriteAndClose(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

TEST_P(NonBlockingStreams, GiveTheFullAnswers) {
  const NonBlockingCase& c = GetParam();
  const LineRun run = MakeRun(kManyLines);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  for (const auto& [set, fd] : {std::pair{c.input, in[0]}, std::pair{c.output, out[1]}}) {
    if (set) {
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    }
  }
  const int in_flags = fcntl(in[0], F_GETFL);
  const int out_flags = fcntl(out[1], F_GETFL);
  Launch launch;
  launch.in = {Stream::kDescriptor, "", in[0]};
  launch.out = {Stream::kDescriptor, "", out[1]};
  session_ = StartWith({}, launch);
  // It starts with nothing to read, and waits for it.
  EXPECT_TRUE(WaitUntilIdle(session_, in[1]));
  std::thread feeder(WriteAndClose, in[1], std::string_view(run.input));
  // It fills the output pipe before the test reads any of it, and waits for room.
  EXPECT_TRUE(WaitUntilBlockedWriting(session_)) << "the program never met a full output pipe";
  Session output = session_;
  output.from_program = out[0];
  std::string received = Receive(output, run.answers.size());
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  EXPECT_EQ(ending.exit_status, 0) << "ended by signal " << ending.signal;
  EXPECT_EQ(fcntl(in[0], F_GETFL), in_flags);
  EXPECT_EQ(fcntl(out[1], F_GETFL), out_flags);
  // Without the test's copies the feeder, had the program gone early, meets a broken pipe, and
  // the output comes to its end.
  close(in[0]);
  close(out[1]);
  feeder.join();
  received += Receive(output, std::string::npos);
  close(out[0]);
  EXPECT_TRUE(Arrived(received, run.answers, Arrival::kAll));
  EXPECT_EQ(ReceiveErrors(session_), "");
}

INSTANTIATE_TEST_SUITE_P(Streams, NonBlockingStreams,
                         ::testing::Values(NonBlockingCase{"Input", true, false},
                                           NonBlockingCase{"Output", false, true},
                                           NonBlockingCase{"InputAndOutput", true, true}),
                         [](const auto& param_info) { return param_info.param.name; });

// The write-out on a request to end has one deadline for all it writes: a reader that keeps
// reading at a steady pace gets every answer given before the request, however many the program
// holds, each whole. Here the program, its input a file, is held up by a full output pipe; behind
// a writer thread it holds every answer to its input, half a pipe's worth more, and without one
// the block that it writes and the answers after it. The reader then takes 4 KiB every 5 ms, the
// first after a pause: a write-out that gave up at once would leave answers behind.
class WriteOut : public SignalTest, public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals";
    if (!GetParam() && !PreloadsWork()) {
      GTEST_SKIP() << kNoPreloads;
    }
  }
};

// Reads the program's output to its end at the pace of a slow, steady reader.
std::string ReceiveSteadily(const Session& session) {
  constexpr std::size_t kChunk = 4096;
  constexpr milliseconds kPause{5};
  std::string out;
  auto next = std::chrono::steady_clock::now();
  while (true) {
    next = std::max(next + kPause, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(next);
    const std::string chunk = Receive(session, kChunk);
    if (chunk.empty()) return out;
    out += chunk;
  }
}

TEST_P(WriteOut, ASlowSteadyReaderGetsEveryAnswer) {
  const bool writer_thread = GetParam();
  Launch launch;
  if (!writer_thread) launch.preloads = {QUAVIX_NO_THREADS};
  // The input is written once the pipe's size is known.
  const TempFile input_file(writer_thread ? "write_out_thread" : "write_out_no_thread");
  launch.in = {Stream::kPath, input_file.path()};
  int probe[2];
  ASSERT_EQ(pipe(probe), 0);
  const int capacity = fcntl(probe[0], F_GETPIPE_SZ);
  close(probe[0]);
  close(probe[1]);
  ASSERT_GT(capacity, 0);
  // The reader drains the usual pipe of 64 KiB and what lies behind it in a small part of the
  // write-out's time; a larger pipe alone would take it longer than that.
  constexpr int kUsualPipe = 64 * 1024;
  if (capacity > kUsualPipe) GTEST_SKIP() << "a pipe of " << capacity << " bytes";
  // Pairs of answers of 13 bytes.
  const LineRun run = MakeRun(2 * ((capacity + capacity / 2) / 13));
  std::ofstream(input_file.path(), std::ios::binary) << run.input;
  session_ = StartWith({}, launch);
  ASSERT_TRUE(WaitUntilBlockedWriting(session_));
  int held = 0;
  ASSERT_EQ(ioctl(session_.from_program, FIONREAD, &held), 0);
  // The answers given: behind a writer thread, those to every line; without one, up to the line
  // whose answer filled the block that the program is held up writing, past what the pipe holds.
  std::size_t given = run.answers.size();
  if (!writer_thread) {
    const std::size_t block_end = static_cast<std::size_t>(held) + kBlockSize;
    ASSERT_LT(block_end, run.answers.size()) << "the pipe held nearly every answer";
    given = run.answers.find('\n', block_end - 1) + 1;
  }
  ASSERT_EQ(kill(session_.pid, SIGTERM), 0);
  const std::string out = ReceiveSteadily(session_);
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  EXPECT_EQ(ending.signal, SIGTERM) << "exit status " << ending.exit_status;
  EXPECT_TRUE(Arrived(out, run.answers.substr(0, given), Arrival::kAll))
      << "the pipe held " << held << " bytes";
  std::string errors = ReceiveErrors(session_);
  if (!writer_thread) errors.erase(0, errors.find('\n') + 1);
  EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Output, WriteOut, ::testing::Bool(), [](const auto& param_info) {
  return param_info.param ? "WriterThread" : "NoWriterThread";
});

}  // namespace
}  // namespace quavix::testing
