// The registry behind the player and playlist managers: names without regard
// to case, the console lines (verbatim, quiet names silent), temporary names,
// renames and listeners. The engines here are small stand-ins; the managers'
// own tests use real players and playlists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/managers/NamedRegistry.h"
#include "framework/foundation/QorObject.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;
using Lines = std::vector<std::pair<int, std::string>>;

// The interface a registry serves, with the shape of the two managers'.
class IFakeManager {
 public:
  // FakeManager overrides only the hooks further down, so the bodies of these six methods come
  // from NamedRegistry, and a call through the manager runs the code under test.
  virtual int SetListener(IRegistryListener* listener, bool add) = 0;
  virtual int Manipulate(const TString<unsigned short>& name, bool add) = 0;
  virtual int Rename(const TString<unsigned short>& oldName, const TString<unsigned short>& newName) = 0;
  // The caller owns the reference handed out. A pointer passed in again is released first, so it
  // must be null or hold a live reference.
  virtual int Find(const TString<unsigned short>& name, class FakeEngine** out) = 0;
  virtual int MakeTemp(const TString<unsigned short>& base, TString<unsigned short>* name) = 0;
  virtual int GetList(StringArray<unsigned short>* out) = 0;

 protected:
  ~IFakeManager() = default;
};

// Engines are made inside the registry and cannot be handed the fixture, so they report through
// this pointer. They use it unchecked: it must be set before the first engine is made and stay set
// until the last is destroyed.
std::vector<std::string>* g_events = nullptr;

class FakeEngine final : public QorObject<FakeEngine, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // The name is read at the moment of the call, so a renamed engine reports its new name: the one
  // added as "a" shuts down as "c".
  int Shutdown() {
    g_events->push_back("shutdown " + Narrow(m_name));
    return 0;
  }
  int GetName(TString<unsigned short>* out) {
    *out = m_name;
    return 0;
  }
  int SetName(const TString<unsigned short>& name) {
    m_name = name;
    return 0;
  }

 private:
  // The destructor is private, so an engine can only go through its reference count; the base
  // needs this to delete it.
  friend QorObject;
  ~FakeEngine() { g_events->push_back("destroyed " + Narrow(m_name)); }
  TString<unsigned short> m_name;
};

class FakeManager final : public NamedRegistry<IFakeManager, FakeEngine> {
 public:
  FakeManager() : NamedRegistry(W(u"thing")) {}
  // Gives up the registry's references without Shutdown or OnRemoved; an engine that someone else
  // still holds lives on.
  ~FakeManager() { ReleaseAll(); }
  // Makes CreateEngine fail before it records an event or touches its out pointer.
  bool failCreate = false;

 private:
  int CreateEngine(FakeEngine** out, NameOrigin origin) override {
    if (failCreate) return kErrOutOfMemory;
    // Manipulate and MakeTemp reach this same hook; the origin is what tells them apart in the
    // recorded events.
    g_events->push_back(origin == NameOrigin::kTemporary ? "create temp" : "create");
    void* made = nullptr;
    int rc = HandOutNew<FakeEngine, IQorObject>(&made);
    *out = static_cast<FakeEngine*>(static_cast<IQorObject*>(made));
    // The void pointer holds an IQorObject address, so it goes back to that type first and only
    // then down to FakeEngine. On failure it is still null and stays null through both casts.
    return rc;
  }
  // Called once the engine has its name, which is why the name can be read from the engine here.
  void OnAdded(FakeEngine* e) override {
    TString<unsigned short> n;
    e->GetName(&n);
    g_events->push_back("added " + Narrow(n));
  }
  // Called after Shutdown but before the registry lets its reference go, so the engine can still
  // be asked for its name.
  void OnRemoved(FakeEngine* e) override {
    TString<unsigned short> n;
    e->GetName(&n);
    g_events->push_back("removed " + Narrow(n));
  }
};

class Recorder final : public IRegistryListener {
 public:
  void OnRegistryChanged(int32_t change, const TString<unsigned short>& name,
                         const TString<unsigned short>& newName) override {
    // An add or a removal carries an empty new name, which leaves a trailing blank: "0 a " against
    // "2 a c" for a rename.
    seen.push_back(std::to_string(change) + " " + Narrow(name) + " " + Narrow(newName));
  }
  std::vector<std::string> seen;
};

class NamedRegistryTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    g_events = &events;
  }
  void TearDown() override {
    // Every engine must be gone by now. The managers are locals of the test bodies, so they are
    // destroyed before this runs.
    g_events = nullptr;
    BoundCoreTest::TearDown();
  }
  std::vector<std::string> events;
};

// Quiet means at least one character, an underscore and exactly eight hex digits of either case at
// the end. "x_00000000" just qualifies, "_00000000" has nothing in front, and "default_123abcd"
// has only seven digits.
TEST_F(NamedRegistryTest, QuietNames) {
  struct {
    const char* name;
    bool quiet;
  } cases[] = {
      {"default_0123abCD", true},  {"x_00000000", true},       {"_00000000", false}, {"default_0123abcg", false},
      {"default-0123abcd", false}, {"default_123abcd", false}, {"default", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.quiet, IsQuietName(Wide(c.name))) << c.name;
}

// The cases share one manager and build on each other, so their order matters: "default" becomes
// "main" and is removed, "tmp_0000abcd" becomes "tmp_0000abce" and is removed. The lines quote the
// name as the caller spelled it, not as it was registered.
TEST_F(NamedRegistryTest, ConsoleLinesOfEveryChange) {
  FakeManager m;
  const int kInfo = kConsoleDebug, kError = kConsoleError;
  struct {
    const char* title;
    std::function<int()> call;
    int answer;
    Lines lines;
  } cases[] = {
      {"add", [&] { return m.Manipulate(Wide("default"), true); }, kOk, {{kInfo, "thing \"default\" added."}}},
      {"add again in another case",
       [&] { return m.Manipulate(Wide("Default"), true); },
       kErrAlreadyExists,
       {{kError, "Error: thing \"Default\" already exists."}}},
      {"a quiet name is added silently", [&] { return m.Manipulate(Wide("tmp_0000abcd"), true); }, kOk, {}},
      {"a quiet name that exists is refused silently",
       [&] { return m.Manipulate(Wide("TMP_0000ABCD"), true); },
       kErrAlreadyExists,
       {}},
      {"a name one letter off quiet is verbose",
       [&] { return m.Manipulate(Wide("tmp_0000abcg"), true); },
       kOk,
       {{kInfo, "thing \"tmp_0000abcg\" added."}}},
      {"rename",
       [&] { return m.Rename(Wide("DEFAULT"), Wide("main")); },
       kOk,
       {{kInfo, "thing \"DEFAULT\" renamed to \"main\"."}}},
      {"rename of a quiet name is logged",
       [&] { return m.Rename(Wide("tmp_0000abcd"), Wide("tmp_0000abce")); },
       kOk,
       {{kInfo, "thing \"tmp_0000abcd\" renamed to \"tmp_0000abce\"."}}},
      {"rename to a name in use (any case)",
       [&] { return m.Rename(Wide("main"), Wide("TMP_0000ABCG")); },
       kErrAlreadyExists,
       {}},
      {"rename to its own name", [&] { return m.Rename(Wide("main"), Wide("main")); }, kErrAlreadyExists, {}},
      {"rename of an unknown name",
       [&] { return m.Rename(Wide("nobody"), Wide("somebody")); },
       kErrNotFound,
       {{kError, "Error: thing \"nobody\" was not found for renaming."}}},
      {"rename with an empty name", [&] { return m.Rename(Wide(""), Wide("x")); }, kErrInvalidParameter, {}},
      {"remove", [&] { return m.Manipulate(Wide("MAIN"), false); }, kOk, {{kInfo, "thing \"MAIN\" removed."}}},
      {"remove a quiet name silently", [&] { return m.Manipulate(Wide("tmp_0000abce"), false); }, kOk, {}},
      {"remove an unknown quiet name is logged",
       [&] { return m.Manipulate(Wide("tmp_0000abce"), false); },
       kErrNotFound,
       {{kError, "Error: thing \"tmp_0000abce\" was not found for removal."}}},
      {"remove with an empty name", [&] { return m.Manipulate(Wide(""), false); }, kErrInvalidParameter, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh capture for each case, so its lines are those of this one call.
    coretest::ConsoleCapture console;
    EXPECT_EQ(c.answer, c.call());
    EXPECT_EQ(c.lines, console.Lines());
  }
  StringArray<unsigned short> names;
  ASSERT_EQ(kOk, m.GetList(&names));
  ASSERT_EQ(1, names.Count());
  // The only name the table adds and never removes; the refused rename of "main" to it left it as
  // it was.
  EXPECT_EQ("tmp_0000abcg", Narrow(names[0]));
}

// Quiet names silence success and "already exists", but not a failed creation, so both names must
// give the same line.
TEST_F(NamedRegistryTest, AnEngineThatCannotBeMadeIsLoggedAlways) {
  FakeManager m;
  m.failCreate = true;
  for (const char* name : {"default", "quiet_0000abcd"}) {
    coretest::ConsoleCapture console;
    EXPECT_EQ(kErrOutOfMemory, m.Manipulate(Wide(name), true));
    // The kind word stands in quotes and the name after it, without a line end.
    EXPECT_EQ(Lines({{kConsoleError, std::string("Error: \"thing\" ") + name + " was not created."}}), console.Lines());
  }
  // A failed creation leaves no half-made entry behind under either name.
  EXPECT_EQ(0, m.Count());
}

TEST_F(NamedRegistryTest, LifecycleOfAnEngine) {
  // Declared outside the manager's scope so that it outlives the manager and can be read after the
  // manager has gone.
  Recorder listener;
  {
    FakeManager m;
    ASSERT_EQ(kOk, m.SetListener(&listener, true));
    EXPECT_EQ(kErrAlreadyExists, m.SetListener(&listener, true));
    ASSERT_EQ(kOk, m.Manipulate(Wide("a"), true));
    ASSERT_EQ(kOk, m.Manipulate(Wide("b"), true));
    FakeEngine* found = nullptr;
    ASSERT_EQ(kOk, m.Find(Wide("A"), &found));
    ASSERT_EQ(kOk, m.Find(Wide("B"), &found));  // releases the first answer
    TString<unsigned short> name;
    found->GetName(&name);
    EXPECT_EQ("b", Narrow(name));
    // A failed Find leaves the pointer alone: found still holds "b", which the reference count
    // below relies on.
    EXPECT_EQ(kErrNotFound, m.Find(Wide("c"), &found));
    ASSERT_EQ(kOk, m.Rename(Wide("a"), Wide("c")));
    ASSERT_EQ(kOk, m.Manipulate(Wide("b"), false));
    // AddRef answers the new count. A 3 here would mean that the registry still held the removed
    // engine.
    EXPECT_EQ(2, found->AddRef());  // the test's reference and this one: the list let go
    found->Release();
    found->Release();  // the last: b goes now
    EXPECT_EQ(kOk, m.SetListener(&listener, false));
    EXPECT_EQ(kErrNotFound, m.SetListener(&listener, false));
    // The listener is gone by now, so this removal shows among the engine events but not in what
    // the listener saw.
    ASSERT_EQ(kOk, m.Manipulate(Wide("c"), false));
  }
  EXPECT_EQ((std::vector<std::string>{"create", "added a", "create", "added b", "shutdown b", "removed b",
                                      "destroyed b", "shutdown c", "removed c", "destroyed c"}),
            events);
  // The codes are 0 for added, 1 for removed and 2 for renamed. There is no "1 c", as that removal
  // came after the listener left.
  EXPECT_EQ((std::vector<std::string>{"0 a ", "0 b ", "2 a c", "1 b "}), listener.seen);
}

TEST_F(NamedRegistryTest, ManagerGoingReleasesWithoutShutdown) {
  {
    FakeManager m;
    ASSERT_EQ(kOk, m.Manipulate(Wide("kept"), true));
  }
  // No "shutdown kept" and no "removed kept": only an explicit removal runs those two steps.
  EXPECT_EQ((std::vector<std::string>{"create", "added kept", "destroyed kept"}), events);
}

TEST_F(NamedRegistryTest, MakeTempMakesQuietNamesSilently) {
  FakeManager m;
  coretest::ConsoleCapture console;
  TString<unsigned short> a, b;
  ASSERT_EQ(kOk, m.MakeTemp(Wide("default"), &a));
  ASSERT_EQ(kOk, m.MakeTemp(Wide("default"), &b));
  for (const TString<unsigned short>* n : {&a, &b}) {
    std::string text = Narrow(*n);
    // Eight characters of "default_" and eight hex digits make 16.
    ASSERT_EQ(16u, text.size()) << text;
    EXPECT_EQ("default_", text.substr(0, 8));
    // Generated digits are lower case, although the quiet rule accepts upper case too.
    EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789abcdef", 8)) << text;
  }
  EXPECT_NE(Narrow(a), Narrow(b));
  EXPECT_EQ(2, m.Count());
  EXPECT_TRUE(console.Lines().empty());
  // A temporary engine goes through OnAdded like a named one; only its origin differs.
  EXPECT_EQ((std::vector<std::string>{"create temp", "added " + Narrow(a), "create temp", "added " + Narrow(b)}),
            events);
}

}  // namespace
