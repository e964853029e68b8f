/*
 * Drives a real ConsoleLog through its public calls and checks the kept lines, their numbers and
 * levels, the listener calls, the reference count and the log file. NewLog makes a separate log
 * for each use, so no lines carry over between tests, and Lines reads a log back as pairs that can
 * be compared whole. The file tests share a fixture that redirects the data folder before a log is
 * switched to file logging, then compare the file's exact bytes with the text written.
 */
#include "ioworks/log/ConsoleLog.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// (text, level) of every kept line, oldest first.
std::vector<std::pair<std::string, int>> Lines(IConsoleLog& log) {
  // The log takes its lock separately for the range and for each line, so the result is one
  // consistent picture only while no other thread writes.
  int last = 0, count = 0;
  log.GetLineRange(&last, &count);
  std::vector<std::pair<std::string, int>> out;
  // The first kept number is last - count + 1. An empty log reports last -1 and count 0, so the
  // loop runs from 0 to -1 and makes no pass.
  for (int number = last - count + 1; number <= last; ++number) {
    TStringW text;
    int level = -1;
    log.GetLine(text, number, &level);
    out.emplace_back(Narrow(text), level);
  }
  return out;
}

// A log counted once, as the module hands it out.
QorPtr<ConsoleLog> NewLog() {
  // The object starts at count 0 and AddRef makes it 1. The QorPtr takes over that count without
  // adding its own, which the exact counts in AnswersOnlyItsOwnInterface rely on.
  ConsoleLog* log = new ConsoleLog;
  log->AddRef();
  return QorPtr<ConsoleLog>(log);
}

// Records the order of its calls in a shared trace.
struct RecordingListener : IConsoleListener {
  RecordingListener(std::vector<int>* trace, int id) : trace(trace), id(id) {}
  int OnConsoleEvent(int code, int param1, int param2) override {
    EXPECT_EQ(kConsoleLinesAdded, code);
    EXPECT_EQ(0, param1);
    EXPECT_EQ(0, param2);
    trace->push_back(id);
    return 0;
  }
  // Borrowed from the test and shared by its listeners, so that one vector shows the order between
  // them.
  std::vector<int>* trace;
  int id;
};

// A line takes the level of the last piece added to it: "ab" at 2 followed by "c\n" at 6 gives
// "abc" at 6. Null and empty texts add no piece, so "open" keeps level 5, and a log given only
// null has no lines, not even an open one.
TEST(ConsoleLog, WritesSplitIntoLinesWithTheirLevels) {
  using Lines_t = std::vector<std::pair<std::string, int>>;
  struct Case {
    std::vector<std::pair<int, const char16_t*>> writes;
    Lines_t lines;
  } cases[] = {
      {{{2, u"abc\n"}}, {{"abc", 2}, {"", 0}}},
      {{{2, u"ab"}, {6, u"c\n"}}, {{"abc", 6}, {"", 0}}},
      {{{3, u"x\ny\nz"}}, {{"x", 3}, {"y", 3}, {"z", 3}}},
      {{{1, u"\n\n"}}, {{"", 1}, {"", 1}, {"", 0}}},
      {{{5, u"open"}, {7, nullptr}, {7, u""}}, {{"open", 5}}},
      {{{4, nullptr}}, {}},
  };
  for (const Case& c : cases) {
    QorPtr<ConsoleLog> log = NewLog();
    for (const auto& w : c.writes) log->Write(w.first, W(w.second), false);
    EXPECT_EQ(c.lines, Lines(*log.Get())) << "first write level " << c.writes[0].first;
  }
  QorPtr<ConsoleLog> log = NewLog();
  log->Write(2, W(u"abc\n"), false);
  int last = -1, count = -1;
  log->GetLineRange(&last, &count);
  EXPECT_EQ(1, last);
  EXPECT_EQ(2, count);
}

// The 150 ended lines and the open one make 151, so 51 are dropped from the front and the kept
// numbers run from 51 to 150.
TEST(ConsoleLog, KeepsTheLast100Lines) {
  QorPtr<ConsoleLog> log = NewLog();
  for (int i = 0; i < 150; ++i) log->Write(i % 7, Wide("line " + std::to_string(i) + "\n").Chars(), false);
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  EXPECT_EQ(100, count);
  EXPECT_EQ(150, last);  // lines 0..149 and the open line 150

  struct Case {
    int number;
    std::string text;
    int level;
  } cases[] = {
      {0, "", 0},   {50, "", 0}, {51, "line 51", 51 % 7}, {149, "line 149", 149 % 7}, {150, "", 0},
      {151, "", 0}, {-1, "", 0},
  };
  for (const Case& c : cases) {
    // The stale text and level 99 show that a number outside the kept range resets both outputs
    // instead of leaving them alone.
    TStringW text(W(u"stale"));
    int level = 99;
    log->GetLine(text, c.number, &level);
    EXPECT_EQ(c.text, Narrow(text)) << c.number;
    EXPECT_EQ(c.level, level) << c.number;
  }
  TStringW text;
  log->GetLine(text, 60, nullptr);
  EXPECT_EQ("line 60", Narrow(text));
}

TEST(ConsoleLog, ListenersAreToldNewestFirst) {
  std::vector<int> trace;
  // Declared before the log so that they outlive it, since the log keeps plain pointers to them.
  RecordingListener a(&trace, 1), b(&trace, 2);
  QorPtr<ConsoleLog> log = NewLog();
  log->AddListener(&a, true);
  log->AddListener(&b, true);
  log->AddListener(&a, true);  // no duplicate check
  log->Write(2, W(u"x\n"), true);
  EXPECT_EQ((std::vector<int>{1, 2, 1}), trace);

  trace.clear();
  log->AddListener(&a, false);  // the first occurrence goes
  // Leaves "y" on the open line at level 2; the Printf below continues that line.
  log->Write(2, W(u"y"), false);
  EXPECT_TRUE(trace.empty());
  log->Write(2, nullptr, true);  // nothing written, still told
  // The list is now b, a. Notification walks it from the back, so a (1) is told before b (2).
  EXPECT_EQ((std::vector<int>{1, 2}), trace);

  trace.clear();
  log->AddListener(&a, false);
  log->AddListener(&a, false);  // absent: nothing happens
  log->Printf(4, W(u"--> %s = %d\n"), W(u"cmd"), 42);
  EXPECT_EQ((std::vector<int>{2}), trace);
  // Index 1 is the line after "x". The formatted text was joined to the waiting "y" and ended the
  // line, which therefore took level 4.
  EXPECT_EQ((std::pair<std::string, int>{"y--> cmd = 42", 4}), Lines(*log.Get())[1]);
  log->AddListener(&b, false);
}

TEST(ConsoleLog, AnswersOnlyItsOwnInterface) {
  // Detach hands over the single count, so each AddRef and Release below can be checked against an
  // exact number.
  ConsoleLog* log = NewLog().Detach();
  void* out = nullptr;
  EXPECT_EQ(0, log->QueryInterface(IID_ConsoleLog, &out, true, nullptr));
  EXPECT_EQ(static_cast<IConsoleLog*>(log), out);
  EXPECT_EQ(3, log->AddRef());  // the creator's, the query's, this one
  out = &out;
  EXPECT_EQ(0, log->QueryInterface(IID_ConsoleLog, &out, false, nullptr));
  // Falls from 3 to 2, which shows that the query with addRef false added no count.
  EXPECT_EQ(2, log->Release());
  // A non-null value beforehand, so the null checked below must have been stored by the failing
  // query.
  out = &out;
  EXPECT_EQ(kErrNotFound, log->QueryInterface(IID_QorLibrary, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(1, log->Release());
  EXPECT_EQ(0, log->Release());  // deleted here (the sanitizer sees a leak or a double free)
}

// Each Printf passes its whole line to one Write under one hold of the lines lock, so lines from
// different threads may alternate but never mix. The 400 ended lines take numbers 0 to 399, which
// leaves 400 for the open line.
TEST(ConsoleLog, WritersOnManyThreadsLoseNoLine) {
  struct Counter : IConsoleListener {
    int OnConsoleEvent(int, int, int) override { return ++calls; }
    std::atomic<int> calls{0};
  } counter;
  QorPtr<ConsoleLog> log = NewLog();
  log->AddListener(&counter, true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log->Printf(t, W(u"thread %d line %d\n"), t, i);
    });
  for (std::thread& thread : threads) thread.join();
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  EXPECT_EQ(400, last);
  EXPECT_EQ(100, count);
  EXPECT_EQ(400, counter.calls.load());
  for (const auto& line : Lines(*log.Get())) {
    if (line.first.empty()) continue;
    // The level is the writer's thread number, so it must match the digit in the text; "thread "
    // and one digit are 8 characters.
    EXPECT_EQ("thread " + std::to_string(line.second), line.first.substr(0, 8)) << line.first;
  }
  log->AddListener(&counter, false);
}

// File logging writes consolelog.txt in the user's data folder: each test
// points it at a temporary one, and runs in another temporary folder as its
// current directory, which must stay empty.
class ConsoleLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_root.empty());
    ASSERT_FALSE(m_cwd.dir.empty());
    m_previous = fs::current_path();
    fs::current_path(m_cwd.dir);
  }
  // The folders go with the temporaries, after the current directory is back.
  void TearDown() override {
    fs::current_path(m_previous);
    // Shows that the log file was not made relative to the current directory.
    EXPECT_TRUE(fs::is_empty(m_cwd.dir));
  }
  std::string LogPath() const { return m_root + "/config/Team Zimbrel/consolelog.txt"; }
  std::string LogFile() const { return FileText(LogPath()); }
  static std::string FileText(const std::string& path) {
    // Binary mode keeps the CR LF pairs as they are. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The order of these members matters: m_root is built from m_temp, and m_config from m_root.
  testsupport::ScopedTempDir m_temp;
  testsupport::ScopedTempDir m_cwd;
  const std::string m_root = m_temp.dir;
  testsupport::ScopedEnv m_config{"XDG_CONFIG_HOME", (m_root + "/config").c_str()};
  fs::path m_previous;
};

TEST_F(ConsoleLogFileTest, CopiesEveryLineWhileOn) {
  QorPtr<ConsoleLog> log = NewLog();
  log->SetFileLogging(true);
  std::string expected;
  for (int i = 0; i < 150; ++i) {
    log->Write(2, Wide("line " + std::to_string(i) + "\n").Chars(), false);
    expected += "line " + std::to_string(i) + "\r\n";
  }
  log->Write(3, W(u"h\u00e9"), false);
  log->Write(3, W(u"llo\n"), false);
  expected += "h\xC3\xA9llo\r\n";  // UTF-8, without levels
  // Read while logging is still on, so the writes must reach the file without waiting for Close.
  // It holds all 150 lines although memory keeps 100.
  EXPECT_EQ(expected, LogFile());
  // The folders the log made are owner-only.
  EXPECT_EQ(fs::perms::owner_all, fs::status(fs::path(LogPath()).parent_path()).permissions());
  log->SetFileLogging(false);
  log->Write(2, W(u"not copied\n"), false);
  EXPECT_EQ(expected, LogFile());
}

TEST_F(ConsoleLogFileTest, SwitchingOnWritesTheKeptLines) {
  QorPtr<ConsoleLog> log = NewLog();
  for (int i = 0; i < 150; ++i) log->Write(2, Wide("line " + std::to_string(i) + "\n").Chars(), false);
  log->Write(2, W(u"open"), false);
  log->SetFileLogging(true);
  std::string expected;
  for (int i = 51; i < 150; ++i) expected += "line " + std::to_string(i) + "\r\n";
  expected += "open";  // the open line has no line end yet
  EXPECT_EQ(expected, LogFile());
  // Only the new piece is appended to the file, which completes the "open" already there.
  log->Write(2, W(u" line\n"), false);
  EXPECT_EQ(expected + " line\r\n", LogFile());
}

TEST_F(ConsoleLogFileTest, OnTwiceOpensOnceAndOnAgainReplaces) {
  QorPtr<ConsoleLog> log = NewLog();
  log->SetFileLogging(true);
  log->Write(2, W(u"first\n"), false);
  // Had the second call opened the file again, a new consolelog.txt would
  // appear beside the removed one.
  fs::rename(LogPath(), m_root + "/moved.txt");
  log->SetFileLogging(true);
  // The handle still open follows the renamed file, so this line lands in moved.txt.
  log->Write(2, W(u"second\n"), false);
  EXPECT_FALSE(fs::exists(LogPath()));
  log->SetFileLogging(false);
  log->Write(2, W(u"third\n"), false);
  log->SetFileLogging(true);
  // "third" was written while logging was off and comes from memory. The empty open line after it
  // adds no bytes.
  EXPECT_EQ("first\r\nsecond\r\nthird\r\n", LogFile());  // made anew from the kept lines
  log->SetFileLogging(false);
  std::ifstream moved(m_root + "/moved.txt", std::ios::binary);
  EXPECT_EQ("first\r\nsecond\r\n",
            std::string(std::istreambuf_iterator<char>(moved), std::istreambuf_iterator<char>()));
}

TEST_F(ConsoleLogFileTest, UnopenableFileKeepsTheLinesInMemory) {
  fs::create_directories(LogPath());  // cannot be opened as a file
  QorPtr<ConsoleLog> log = NewLog();
  log->SetFileLogging(true);
  log->Write(6, W(u"kept\n"), false);
  EXPECT_EQ((std::pair<std::string, int>{"kept", 6}), Lines(*log.Get())[0]);
  // The switch is set before the file is opened, so it counts as on even after a failed open, and
  // this call does change the state.
  log->SetFileLogging(false);
}

TEST_F(ConsoleLogFileTest, AFreshOwnerOnlyFileReplacesALinkWithoutFollowingIt) {
  const std::string victim = m_root + "/victim.txt";
  { std::ofstream(victim) << "precious"; }
  fs::create_directories(fs::path(LogPath()).parent_path());
  fs::create_symlink(victim, LogPath());
  QorPtr<ConsoleLog> log = NewLog();
  log->Write(2, W(u"line\n"), false);
  log->SetFileLogging(true);
  log->Write(2, W(u"more\n"), false);
  log->SetFileLogging(false);
  EXPECT_EQ("precious", FileText(victim));
  // Stops the test here if the link survived, because the reads below would follow it to the other
  // file.
  ASSERT_FALSE(fs::is_symlink(LogPath()));
  EXPECT_EQ("line\r\nmore\r\n", LogFile());
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(LogPath()).permissions());
}

}  // namespace
