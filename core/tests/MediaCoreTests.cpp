// The core library as other deliverables see it: its registration, the
// MediaCore class object's kinds, the core object's slots, its command sinks
// and the relay of player events to the core listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/CommandSink.h"
#include "core/mediacore/IMediaCore.h"
#include "core/mediacore/MediaCoreFactory.h"
#include "core/mediacore/MediaCoreObject.h"
#include "core/playlistfiles/IPlaylistLoader.h"
#include "core/services/IInstanceCounter.h"
#include "core/services/ITicker.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/DllHandle.h"
#include "platform/Thread.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// IID_MediaCoreStart and IID_RemoteMediaCore: kinds nobody serves.
constexpr const Guid& kStrangerA = IID_MediaCoreStart;
constexpr const Guid& kStrangerB = IID_RemoteMediaCore;

// Both helpers pass a counted reference to the caller, so a test that takes a factory and a core
// gives both back itself, the core before the factory.
class MediaCoreTest : public coretest::BoundCoreTest {
 protected:
  // The class object the framework keeps for MediaCore (loaded by a first
  // request), counted.
  IQorFactory* FrameworkFactory() {
    // The ticker is wanted only for the side effect of asking: the request makes the framework
    // load the library, so that GetLibrary and GetFactory below find the class object. Its
    // reference goes back at once.
    void* ticker = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_Ticker, &ticker, nullptr));
    if (ticker) static_cast<ITicker*>(ticker)->Release();
    IQorLibrary* library = nullptr;
    EXPECT_TRUE(QorClient::GetLibrary(&library));
    IQorFactory* factory = nullptr;
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
    // cannot stand in a function that returns a pointer.
    EXPECT_EQ(kOk, library->GetFactory(CLSID_MediaCore, &factory));
    library->Release();
    return factory;
  }
  static IMediaCore* CoreOf(IQorFactory* factory) {
    void* core = nullptr;
    EXPECT_EQ(kOk, factory->CreateInstance(IID_MediaCore, &core, nullptr));
    return static_cast<IMediaCore*>(core);
  }
};

// Keeps the registration lines in file order and drops everything else. A file that cannot be
// opened gives an empty list, the same answer as a file without such lines.
std::vector<std::string> ConfigLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind with position 0 can match only at the start of the line, so a line that merely
    // contains one of the words further on is not taken.
    if (line.rfind("factory", 0) == 0 || line.rfind("analog", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST_F(MediaCoreTest, RegistrationWritesItsLinesInOrderAndRemovalTakesThemBack) {
  testsupport::ScopedTempDir scratch;
  IQorRegistrar* registrar = nullptr;
  ASSERT_TRUE(QorClient::GetRegistrar(&registrar));
  const std::string path = ZB_CORE_SO;
  // The registration is directed at the scratch directory, whose qorlib.conf is then read back, so
  // the expected lines are the whole content of interest and nothing written earlier mixes in.
  ASSERT_EQ(kOk, registrar->RegisterLibrary(true, Wide(path).Chars(), 2, Wide(scratch.dir).Chars()));
  const std::string q = "\"" + path + "\"";
  // Order matters in this comparison: the class lines come first, then the analog lines. Each
  // analog line pairs the one shared identifier F8C77DA3 with a loader that already has a factory
  // line, as 93908C99 does for PLS.
  EXPECT_EQ((std::vector<std::string>{
                "factory B5AD3526-F51F-46CD-8E13-4E096F899DF7 " + q + " \"zimbrel media core\"",
                "factory 93908C99-38D8-4F9F-BA17-B864671C8753 " + q + " \"PLS Playlist Loader factory\"",
                "factory 0B1FC198-4D79-4BD7-ADC0-0B129465EC13 " + q + " \"M3U Playlist Loader factory\"",
                "factory 72C4FF21-B1DD-43DE-A949-558AC8F46813 " + q + " \"XPL Playlist Loader factory\"",
                "analog F8C77DA3-A8F1-4D5B-8E98-ADF0B262FA06 93908C99-38D8-4F9F-BA17-B864671C8753 \"PLS Playlist "
                "Loader\"",
                "analog F8C77DA3-A8F1-4D5B-8E98-ADF0B262FA06 0B1FC198-4D79-4BD7-ADC0-0B129465EC13 \"M3U Playlist "
                "Loader\"",
                "analog F8C77DA3-A8F1-4D5B-8E98-ADF0B262FA06 72C4FF21-B1DD-43DE-A949-558AC8F46813 \"XPL Playlist "
                "Loader\"",
            }),
            ConfigLines(scratch / "qorlib.conf"));
  ASSERT_EQ(kOk, registrar->RegisterLibrary(false, Wide(path).Chars(), 2, Wide(scratch.dir).Chars()));
  EXPECT_TRUE(ConfigLines(scratch / "qorlib.conf").empty());
  registrar->Release();
}

TEST_F(MediaCoreTest, KindTable) {
  IQorFactory* factory = FrameworkFactory();
  ASSERT_NE(nullptr, factory);
  void* out = reinterpret_cast<void*>(1);
  // The class object makes cores but is not one itself, so asking it for the core's interface is
  // refused.
  EXPECT_EQ(kErrUnknownType, factory->QueryInterface(IID_MediaCore, &out, false, nullptr));
  struct {
    const char* title;
    const Guid* kind;
    int answer;
    bool fresh;  // a new object for every request
  } cases[] = {
      {"core", &IID_MediaCore, kOk, false},
      {"ticker", &IID_Ticker, kOk, false},
      {"instance counter", &IID_InstanceCounter, kOk, false},
      {"loader manager", &IID_PlaylistLoaderManager, kOk, false},
      {"playlists container", &KIND_PlaylistsScriptContainer, kOk, true},
      {"players container", &KIND_PlayersScriptContainer, kOk, true},
      {"player helper", &KIND_PlayerHelperScriptObject, kOk, false},
      {"prefs object", &KIND_PrefsScriptObject, kOk, true},
      {"files object", &KIND_FilesScriptObject, kOk, true},
      {"a stranger", &kStrangerA, kErrUnknownType, false},
      {"another stranger", &kStrangerB, kErrUnknownType, false},
  };
  // Two requests are made for each kind, since one pointer alone cannot show whether the class
  // object makes a new object or hands out a shared one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The pointers start at a value that is not null, so a refused request passes the check below
    // only if CreateInstance itself sets them to null.
    void* first = reinterpret_cast<void*>(1);
    void* second = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.answer, factory->CreateInstance(*c.kind, &first, nullptr));
    EXPECT_EQ(c.answer, factory->CreateInstance(*c.kind, &second, nullptr));
    if (c.answer != kOk) {
      EXPECT_EQ(nullptr, first);
      EXPECT_EQ(nullptr, second);
      continue;
    }
    IQorObject* object = static_cast<IQorObject*>(first);
    // The kinds the class object serves are names for CreateInstance only: the object made does
    // not answer to its own kind through QueryInterface, so no reference is gained here.
    EXPECT_EQ(kErrUnknownType, object->QueryInterface(*c.kind, &out, false, nullptr));
    if (c.fresh) {
      EXPECT_NE(first, second);
      static_cast<IQorObject*>(second)->Release();
      object->Release();
      continue;
    }
    EXPECT_EQ(first, second);  // one object per class object (core) or per process
    // The same pointer was handed out twice, with one reference for each request, so it is
    // released twice.
    object->Release();
    object->Release();
  }
  EXPECT_EQ(kErrInvalidParameter, factory->CreateInstance(IID_MediaCore, nullptr, nullptr));

  // A second class object, straight from the library's export, makes a core
  // of its own and shares the singletons.
  DllHandle library;
  ASSERT_EQ(0, library.Load(ZB_CORE_SO, DllAttachMode::kAttachWhenExported, DllExtension::kAsGiven));
  auto qoFactory = reinterpret_cast<QOFactoryProc>(library.Symbol("QOFactory"));
  ASSERT_NE(nullptr, qoFactory);
  IQorFactory* other = nullptr;
  ASSERT_EQ(kOk, qoFactory(CLSID_MediaCore, &other));
  // Each class object keeps a core of its own, so the two pointers must differ, while the ticker
  // asked of both further down must be one object.
  IMediaCore* mine = CoreOf(factory);
  IMediaCore* theirs = CoreOf(other);
  EXPECT_NE(mine, theirs);
  void* tickerA = nullptr;
  void* tickerB = nullptr;
  ASSERT_EQ(kOk, factory->CreateInstance(IID_Ticker, &tickerA, nullptr));
  ASSERT_EQ(kOk, other->CreateInstance(IID_Ticker, &tickerB, nullptr));
  EXPECT_EQ(tickerA, tickerB);
  static_cast<ITicker*>(tickerA)->Release();
  static_cast<ITicker*>(tickerB)->Release();
  theirs->Release();
  mine->Release();
  other->Release();
  // The loaders' class objects exist and make nothing until the loaders are built.
  IQorFactory* loader = nullptr;
  ASSERT_EQ(kOk, qoFactory(CLSID_XplPlaylistLoader, &loader));
  EXPECT_EQ(kErrUnknownType, loader->CreateInstance(CLSID_XplPlaylistLoader, &out, nullptr));
  loader->Release();
  // The refused request leaves nothing to release, so loader is not touched again after this.
  EXPECT_EQ(kErrUnknownType, qoFactory(kStrangerA, &loader));
  factory->Release();
}

TEST_F(MediaCoreTest, SingletonsAreOneObjectWhenThreadsAskAtOnce) {
  // Class objects of this program's own copy of the library code, whose
  // singletons are not made yet: the eight first requests race (the player
  // helper, which asks the framework for its parts, is made outside the
  // library's lock and all but one are dropped). The last class object takes
  // the singletons with it, so each round races anew.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    IQorFactory* factory = nullptr;
    ASSERT_EQ(kOk, MakeMediaCoreFactory(&factory));
    for (const Guid* kind : {&IID_Ticker, &IID_InstanceCounter, &KIND_PlayerHelperScriptObject}) {
      constexpr int kThreads = 8;
      // Each thread writes only its own slot, so the array needs no lock. It is read after all
      // threads are joined.
      void* got[kThreads] = {};
      // A starting gate: each thread counts itself in and spins until all eight have arrived, so
      // that the requests overlap instead of running one after the other as the threads are
      // created.
      std::atomic<int> ready{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
          ++ready;
          while (ready.load() < kThreads) {
          }
          EXPECT_EQ(kOk, factory->CreateInstance(*kind, &got[i], nullptr));
        });
      for (std::thread& t : threads) t.join();
      for (int i = 0; i < kThreads; ++i) {
        ASSERT_NE(nullptr, got[i]);
        EXPECT_EQ(got[0], got[i]);
      }
      // The library keeps one reference, each caller one.
      IQorObject* object = static_cast<IQorObject*>(got[0]);
      // AddRef answers the new count. With eight callers, the library's own reference and the one
      // just taken, that is 8 + 2 = 10. A losing object that had been handed out, or a reference
      // leaked in the race, would show here.
      EXPECT_EQ(kThreads + 2, object->AddRef());
      object->Release();
      for (void* g : got) static_cast<IQorObject*>(g)->Release();
    }
    factory->Release();
  }
}

TEST_F(MediaCoreTest, InstanceCounterAnswersEachNumberOnce) {
  IQorFactory* factory = FrameworkFactory();
  void* made = nullptr;
  ASSERT_EQ(kOk, factory->CreateInstance(IID_InstanceCounter, &made, nullptr));
  IInstanceCounter* counter = static_cast<IInstanceCounter*>(made);
  constexpr int kThreads = 3, kEach = 1000;
  // One list for each thread, sized before the threads start, so the draws need no lock that would
  // put the calls to Next in line and hide a race.
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  // Drawn before the threads start, this number marks where their range begins. If it is 5, the
  // 3000 draws must be exactly 6 to 3005.
  const uint32_t before = counter->Next();
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < kEach; ++k) drawn[i].push_back(counter->Next());
    });
  for (std::thread& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& d : drawn) all.insert(d.begin(), d.end());
  // A set drops duplicates, so a full size of 3000 proves that no number came twice. Together with
  // the lowest and highest values below it also proves that none was skipped.
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
  EXPECT_EQ(before + 1, *all.begin());
  EXPECT_EQ(before + kThreads * kEach, *all.rbegin());
  counter->Release();
  factory->Release();
}

TEST_F(MediaCoreTest, VersionBuildDateAndApplicationPath) {
  IQorFactory* factory = FrameworkFactory();
  IMediaCore* core = CoreOf(factory);
  TString<unsigned short> text;
  // The same string object is used for every getter, so each must replace the earlier text rather
  // than add to it.
  ASSERT_EQ(kOk, core->GetVersion(&text));
  EXPECT_EQ("alpha2.1", Narrow(text));
  ASSERT_EQ(kOk, core->GetBuildDate(&text));
  EXPECT_EQ("Oct  1 2002 17:26:12", Narrow(text));
  ASSERT_EQ(kOk, core->SetApplicationPath(Wide("/opt/zimbrel2/zimbrel2")));
  ASSERT_EQ(kOk, core->GetApplicationPath(&text));
  EXPECT_EQ("/opt/zimbrel2/zimbrel2", Narrow(text));
  EXPECT_NE(nullptr, core->GetPlaylistManager());
  EXPECT_NE(nullptr, core->GetPlayerManager());
  core->Release();
  factory->Release();
}

TEST_F(MediaCoreTest, CommandSinks) {
  IQorFactory* factory = FrameworkFactory();
  IMediaCore* core = CoreOf(factory);
  ICoreCommandSink* sink = reinterpret_cast<ICoreCommandSink*>(1);
  // Each row spoils one argument and leaves the others valid: the missing out pointer, the zero
  // id, the zero flag. A refusal can therefore be traced to that one argument.
  struct {
    bool out;
    int32_t id;
    int32_t flag;
  } refused[] = {{false, 7, 1}, {true, 0, 1}, {true, 7, 0}};
  for (const auto& c : refused)
    EXPECT_EQ(kErrInvalidParameter, core->CreateCommandSink(c.out ? &sink : nullptr, c.id, 1, 2, 3, c.flag));
  ASSERT_EQ(kOk, core->CreateCommandSink(&sink, 7, 1, 2, 3, 1));
  void* face = nullptr;
  EXPECT_EQ(kOk, sink->QueryInterface(IID_CoreCommandSink, &face, false, nullptr));
  EXPECT_EQ(sink, face);
  EXPECT_EQ(kErrUnknownType, sink->QueryInterface(IID_MediaCore, &face, false, nullptr));
  EXPECT_EQ(kErrNotImplemented, sink->Reserved4());
  // Null is refused as a bad parameter, which is a different answer from the one for a sink that
  // is not in the list.
  EXPECT_EQ(kErrInvalidParameter, core->RemoveCommandSink(nullptr));
  ASSERT_EQ(kOk, core->RemoveCommandSink(sink));
  // The sink is gone; another never listed is unknown.
  ICoreCommandSink* other = nullptr;
  ASSERT_EQ(kOk, core->CreateCommandSink(&other, 8, 0, 0, 0, 2));
  ASSERT_EQ(kOk, core->RemoveCommandSink(other));
  ASSERT_EQ(kOk, core->CreateCommandSink(&other, 9, 0, 0, 0, 2));
  // The extra reference keeps the object alive past its removal, so the second removal is asked
  // with a valid pointer and is refused because the sink is no longer listed.
  other->AddRef();
  ASSERT_EQ(kOk, core->RemoveCommandSink(other));
  EXPECT_EQ(kErrNotFound, core->RemoveCommandSink(other));
  other->Release();
  // A sink still listed when the core goes is released with it.
  ASSERT_EQ(kOk, core->CreateCommandSink(&other, 10, 0, 0, 0, 2));
  other->Release();
  core->Release();
  factory->Release();
}

// A message block: header of 36 bytes, then the payload.
std::vector<uint8_t> Message(uint32_t type, const std::vector<uint8_t>& payload, uint32_t declared) {
  // The header starts as zeros and only the type and the length are filled in, in the machine's
  // byte order. The declared length is a separate argument, so a case can announce more or less
  // than the payload holds.
  std::vector<uint8_t> block(kCommandPayloadOffset, 0);
  std::memcpy(&block[kCommandTypeOffset], &type, 4);
  std::memcpy(&block[kCommandLengthOffset], &declared, 4);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}
// Builds the payload form the reader expects: a count of characters in four bytes, low byte first,
// then two bytes for each character, high byte first. "a" becomes 01 00 00 00 00 61.
std::vector<uint8_t> Strings(const std::vector<std::string>& strings) {
  std::vector<uint8_t> p;
  for (const std::string& s : strings) {
    uint32_t n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (char c : s) {
      p.push_back(0);
      p.push_back(static_cast<uint8_t>(c));
    }
  }
  return p;
}

TEST(CommandMessages, StringsAreReadOnlyWithinThePayload) {
  // These strings take 12, 6 and 4 bytes, 22 in all. A length of 2 ends inside the first count. A
  // length of 17 covers "INIT" and the second count, bytes 12 to 15, but just one of the two bytes
  // of "a".
  const std::vector<uint8_t> good = Strings({"INIT", "a", ""});
  const uint32_t size = static_cast<uint32_t>(good.size());
  std::vector<uint8_t> huge(8, 0);
  huge[0] = 0xFF;  // a count of 255 characters in a payload of 8 bytes
  struct {
    const char* title;
    std::vector<uint8_t> block;
    bool read;
    // The strings expected in the output even when reading fails: those completed before the cut
    // stay there, as "INIT" does in the case of 17 bytes.
    std::vector<std::string> strings;
  } cases[] = {
      {"a command with arguments", Message(kCoreCommandMessage, good, size), true, {"INIT", "a", ""}},
      {"another type is ignored", Message(4098, good, size), false, {}},
      {"a payload cut inside a count", Message(kCoreCommandMessage, good, 2), false, {}},
      {"a payload cut inside the second string", Message(kCoreCommandMessage, good, 17), false, {"INIT"}},
      {"a count beyond the payload", Message(kCoreCommandMessage, huge, 8), false, {}},
      {"a length beyond the cap", Message(kCoreCommandMessage, good, kMaxCommandPayload + 1), false, {}},
      {"an empty payload", Message(kCoreCommandMessage, {}, 0), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<TString<unsigned short>> out;
    // Only the block's address is passed, so the length in the header is all the reader has to go
    // by. It must check that field and every count against it before reading on.
    EXPECT_EQ(c.read, ReadCommandStrings(c.block.data(), &out));
    std::vector<std::string> narrow;
    for (const auto& s : out) narrow.push_back(Narrow(s));
    EXPECT_EQ(c.strings, narrow);
    // The sink answers kOk to every block in the table, including those whose strings could not be
    // read.
    CommandSink sink(1, 1);
    EXPECT_EQ(kOk, sink.HandleMessage(c.block.data()));
  }
}

// Records the relayed events and the thread they came on.
class CoreRecorder final : public ICoreListener {
 public:
  void OnCoreEvent(int32_t code, const TString<unsigned short>& text, IPlayer* player) override {
    std::lock_guard<std::mutex> guard(lock);
    // The text always has a space on either side of it when a player is given, so an event with
    // code 0 and empty text is recorded as "0  player" with two spaces.
    seen.push_back(std::to_string(code) + " " + Narrow(text) + (player ? " player" : ""));
    threads.insert(platform::CurrentThreadId());
    // Called with the lock held, so the callback must not call WaitFor or take the lock itself:
    // the mutex is not recursive.
    if (onEvent) onEvent();
    changed.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before the first wait, so events that arrived earlier count too.
    // There is no time limit, so n must not exceed the number of events that will come.
    changed.wait(guard, [&] { return seen.size() >= n; });
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> seen;
  std::set<uint32_t> threads;
  std::function<void()> onEvent;
};

TEST_F(MediaCoreTest, PlayerEventsReachTheCoreListenersOnTheNotificationThread) {
  // The core made here directly, so that the test reaches the face the
  // player manager hands every player.
  MediaCoreObject* core = new MediaCoreObject;
  core->AddRef();
  {
    // The recorder is a local object without a reference count, so it has to be taken off the list
    // before the block ends. On the way, adding it twice and removing it twice are each refused
    // with their own code.
    CoreRecorder probe;
    ASSERT_EQ(kOk, core->SetCoreListener(&probe, true));
    EXPECT_EQ(kErrAlreadyExists, core->SetCoreListener(&probe, true));
    ASSERT_EQ(kOk, core->SetCoreListener(&probe, false));
    EXPECT_EQ(kErrNotFound, core->SetCoreListener(&probe, false));
  }
  CoreRecorder a, b;
  ASSERT_EQ(kOk, core->SetCoreListener(&a, true));
  ASSERT_EQ(kOk, core->SetCoreListener(&b, true));
  // a leaves while it is being called (from the notification thread: no
  // wait) and hears nothing after; b hears everything.
  a.onEvent = [&] { EXPECT_EQ(kOk, core->SetCoreListener(&a, false)); };
  IPlayerListener* relay = core->PlayerListenerFace();
  IPlayer* player = reinterpret_cast<IPlayer*>(&b);  // passed through, never used
  // The three calls arrive as codes 0, 1 and 2. The middle one has no player, which shows that a
  // null player is passed on as null.
  EXPECT_EQ(kOk, relay->OnEvent(player, kPlayerPlaying, Wide("")));
  EXPECT_EQ(kOk, relay->OnEvent(nullptr, kPlayerPlayFailed, Wide("the playlist is empty")));
  EXPECT_EQ(kOk, relay->OnEvent(player, kPlayerStopping, Wide("")));
  // The wait is on b because a leaves after its first event. Once b has the third, the round of
  // the first is over, so a's list is complete and can be read without its lock.
  b.WaitFor(3);
  EXPECT_EQ((std::vector<std::string>{"0  player"}), a.seen);
  EXPECT_EQ((std::vector<std::string>{"0  player", "1 the playlist is empty", "2  player"}), b.seen);
  // One identifier for all three events, different from the test's own thread and equal to a's,
  // shows that the relay hands events over to a single other thread instead of calling listeners
  // from OnEvent.
  ASSERT_EQ(1u, b.threads.size());
  EXPECT_NE(platform::CurrentThreadId(), *b.threads.begin());
  EXPECT_EQ(a.threads, b.threads);
  // b is a local object as well and leaves the list before the core's last reference is given
  // back.
  EXPECT_EQ(kOk, core->SetCoreListener(&b, false));
  core->Release();
}

}  // namespace
