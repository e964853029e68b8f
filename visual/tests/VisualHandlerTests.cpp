// The visual handler over the project's own plug-ins (tests/vis/*.zvp beside this program, the shipped
// spectrum in bin/vis): loading (one module per kind, -6 on a reload, marks, ids never reused,
// look-up by name), rendering first-version modules and component visuals into surfaces (blocks of
// the audio heard, the work surface's size rules, post effects), the hosts plug-ins are given, the
// settings file, and the crash guard: each faulting plug-in is reported once on the status line and
// disabled while the others keep rendering.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "surface/ISurface.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/PropertyPlayer.h"
#include "testsupport/gui/StatusLines.h"
#include "visual/IVisualHandler.h"
#include "visual/tests/TestTune.h"
#include "visual/tests/plugins/TestPluginLog.h"
#include "zb_test_paths.h"

namespace {

using testsupport::PropertyPlayer;

TString<unsigned short> Wide(const std::string& text) {
  TString<unsigned short> wide;
  wide.AssignA(text.c_str());
  return wide;
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

const std::string kPattern = ZB_PATTERN_SO;
const std::string kFaultRender = ZB_FAULT_RENDER_SO;
const std::string kFaultQuery = ZB_FAULT_QUERY_SO;
const std::string kFaultInit = ZB_FAULT_INIT_SO;
const std::string kNoVisual = ZB_NOVISUAL_SO;
const std::string kSpectrum = ZB_SPECTRUM_SO;

// The call log of a test plug-in, through a load of its own (which keeps the library, and so the
// log, while the test reads it).
class PluginLog {
 public:
  explicit PluginLog(const std::string& path) {
    platform::ModuleError error;
    m_handle = platform::LoadModule(path.c_str(), &error);
    auto proc =
        reinterpret_cast<ZvpTestCallLogProc>(m_handle ? platform::FindSymbol(m_handle, "ZvpTestCallLog") : nullptr);
    m_log = proc ? proc() : nullptr;
  }
  ~PluginLog() {
    if (m_handle) platform::FreeModule(m_handle);
  }
  PluginLog(const PluginLog&) = delete;
  PluginLog& operator=(const PluginLog&) = delete;
  ZvpTestLog* operator->() { return m_log; }
  bool Valid() const { return m_log != nullptr; }

 private:
  void* m_handle = nullptr;
  ZvpTestLog* m_log = nullptr;
};

// A 32-bit surface to render into, counted for the test.
struct Target {
  explicit Target(int32_t width, int32_t height) {
    void* made = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr));
    surface = static_cast<ISurface*>(made);
    if (!surface) return;
    EXPECT_TRUE(surface->Create(width, height, width, false));
    EXPECT_TRUE(surface->Clear(0));
  }
  ~Target() {
    if (surface) surface->Release();
  }
  uint32_t At(int32_t x, int32_t y) {
    uint32_t pixel = 0;
    const TPoint point{x, y};
    EXPECT_TRUE(surface->GetPixel(&point, &pixel));
    return pixel;
  }
  ISurface* surface = nullptr;
};

class VisualHandlerTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kInstance = 3;
  static constexpr uint64_t kFrame = 4;  // 16-bit stereo

  static void SetUpTestSuite() {
    s_root = new testsupport::ScopedTempDir();
    // Component visuals are registered into the registry the framework reads: a copy of this
    // program's, so the build's stays as it was made.
    ASSERT_TRUE(platform::MakePrivateFolders((s_root->dir + "/conf").c_str()));
    testsupport::WriteFileBytes(s_root->dir + "/conf/qorlib.conf",
                                testsupport::ReadFileBytes(testsupport::TestLibraryConfig()));
    Env("QOR_LIBRARY_PATH", s_root->dir + "/conf/qorlib.conf");
    Env("QOR_SHARED_PATH", ZB_QOR_SO);
    Env("XDG_DATA_HOME", s_root->dir + "/data");
    Env("XDG_CONFIG_HOME", s_root->dir + "/config");
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler,
                                             reinterpret_cast<void**>(&s_handler), nullptr));
    ASSERT_EQ(kOk, s_handler->GetAudioStore(&s_store));
  }
  static void TearDownTestSuite() {
    if (s_handler) s_handler->Release();
    s_handler = nullptr;
    // The library's last detach takes the handler and every plug-in with it.
    QorClient::Detach();
    for (testsupport::ScopedEnv* e : s_env) delete e;
    s_env.clear();
    delete s_root;
  }
  static void Env(const char* name, const std::string& value) {
    s_env.push_back(new testsupport::ScopedEnv(name, value.c_str()));
  }

  void SetUp() override {
    m_player.SetInt("instanceid", int32_t(kInstance));
    m_player.SetReal("heardbytes", 0);
  }
  void TearDown() override {
    EXPECT_EQ(kOk, s_handler->UnloadModules(true));
    EXPECT_EQ(0, s_handler->GetModuleCount());
    s_store->RemoveInstance(kInstance);
    EXPECT_EQ(0, m_player.refs.load()) << "every renderer and instance let the player go";
  }

  static int Load(const std::string& pattern) { return s_handler->LoadModules(Wide(pattern).Chars()); }
  // The ids of the list, in order (GetNextModuleId from 0, then over the usable ones).
  static std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (uint32_t id = s_handler->GetNextModuleId(0); id != 0; id = s_handler->GetNextModuleId(id)) ids.push_back(id);
    return ids;
  }
  static IVisualInstance* Instance(uint32_t id) {
    IVisualInstance* instance = nullptr;
    EXPECT_EQ(kOk, s_handler->CreateInstanceById(id, &instance));
    return instance;
  }
  static int ByName(const char* name, IVisualInstance** out) {
    *out = nullptr;
    return s_handler->CreateInstanceByName(Wide(name).Chars(), out);
  }
  static std::string Name(IVisualInstance* instance) {
    TString<unsigned short> name;
    EXPECT_EQ(kOk, instance->GetName(&name));
    return testsupport::Narrow(name);
  }

  // Stores frames of 16-bit stereo audio of the instance from position on, in chunks of 500 frames:
  // frame i's left sample reduces to i % 100, its right one to -(i % 100).
  static void Feed(uint64_t position, uint32_t frames, uint32_t first = 0) {
    s_store->SetFormat(kInstance, 2, 44100, 16, false, position == 0 ? 0 : position);
    for (uint32_t done = 0; done < frames; done += 500) {
      std::vector<int16_t> samples;
      for (uint32_t i = done; i < std::min(frames, done + 500); ++i) {
        const int16_t v = int16_t(((first + i) % 100) * 256);
        samples.push_back(v);
        samples.push_back(int16_t(-v));
      }
      s_store->Append(kInstance, samples.data(), uint32_t(samples.size() * 2));
    }
  }
  void Hear(uint64_t frames) { m_player.SetReal("heardbytes", double(frames * kFrame)); }
  // The block that ends at `heard` frames of what Feed stored from 0.
  static VisData BlockEndingAt(uint64_t heard) {
    VisData block;
    std::memset(&block, 0, sizeof block);
    for (int i = 0; i < VIS_BLOCK_FRAMES; ++i) {
      block.waveform[0][i] = int8_t((heard - VIS_BLOCK_FRAMES + uint64_t(i)) % 100);
      block.waveform[1][i] = int8_t(-block.waveform[0][i]);
    }
    return block;
  }
  static int32_t Render(IVisualRender* face, Target& target, TRect area, const PostEffectList* effects = nullptr) {
    return face->Render(target.surface, area, effects, VisualBlend());
  }

  static testsupport::ScopedTempDir* s_root;
  static std::vector<testsupport::ScopedEnv*> s_env;
  static IVisualHandler* s_handler;
  static IVisAudioStore* s_store;
  PropertyPlayer m_player;
  testsupport::StatusLines m_status;
};

testsupport::ScopedTempDir* VisualHandlerTest::s_root = nullptr;
std::vector<testsupport::ScopedEnv*> VisualHandlerTest::s_env;
IVisualHandler* VisualHandlerTest::s_handler = nullptr;
IVisAudioStore* VisualHandlerTest::s_store = nullptr;

TEST_F(VisualHandlerTest, ALibraryGivesOneModulePerKindAndIdsAreNeverReused) {
  EXPECT_EQ(0, s_handler->GetModuleCount());
  EXPECT_EQ(0u, s_handler->GetNextModuleId(0));
  ASSERT_EQ(kOk, Load(kPattern));
  // The first-version module and the component visual of the same library.
  ASSERT_EQ(2, s_handler->GetModuleCount());
  const std::vector<uint32_t> ids = Ids();
  ASSERT_EQ(2u, ids.size());
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_EQ(ids[1], s_handler->GetPrevModuleId(0));
  EXPECT_EQ(ids[0], s_handler->GetPrevModuleId(ids[1]));
  EXPECT_EQ(0u, s_handler->GetPrevModuleId(ids[0]));
  EXPECT_EQ(0u, s_handler->GetNextModuleId(ids[1] + 1000));
  IVisualInstance* first = Instance(ids[0]);
  IVisualInstance* component = Instance(ids[1]);
  ASSERT_TRUE(first && component);
  EXPECT_EQ(1u, first->GetModuleVersion());
  EXPECT_EQ(0u, component->GetModuleVersion());
  EXPECT_EQ(ids[0], first->GetModuleId());
  EXPECT_EQ(0, first->GetModuleFlag(1));
  EXPECT_EQ(0, s_handler->GetModuleFlag(ids[0], 4));
  first->Release();
  component->Release();

  // Loaded again: -6 and still two modules; through another spelling of the path too.
  EXPECT_EQ(kErrAlreadyExists, Load(kPattern));
  EXPECT_EQ(kErrAlreadyExists, Load(Folder(kPattern) + "/../vis/./pattern.zvp"));
  EXPECT_EQ(2, s_handler->GetModuleCount());
  // A library without visuals adds nothing; a file that is not a library answers the load's error.
  EXPECT_EQ(kOk, Load(kNoVisual));
  EXPECT_EQ(2, s_handler->GetModuleCount());
  testsupport::WriteFileBytes(s_root->dir + "/broken.zvp", "not a library");
  EXPECT_EQ(-3, Load(s_root->dir + "/broken.zvp"));
  EXPECT_EQ(kOk, Load(s_root->dir + "/nothing-matches-*.zvp"));

  // Unloaded and loaded again, the first-version module comes back under a new id; the component
  // visual is not doubled. Instances took ids from the same counter in between.
  ASSERT_EQ(kOk, s_handler->UnloadModuleById(ids[0]));
  EXPECT_EQ(kErrNotFound, s_handler->UnloadModuleById(ids[0]));
  EXPECT_EQ(1, s_handler->GetModuleCount());
  ASSERT_EQ(kOk, Load(kPattern));
  const std::vector<uint32_t> again = Ids();
  ASSERT_EQ(2u, again.size());
  EXPECT_EQ(ids[1], again[0]);
  EXPECT_GT(again[1], ids[1] + 2) << "ids the instances took are not handed out again";
  IVisualInstance* gone = nullptr;
  EXPECT_EQ(kErrNotFound, s_handler->CreateInstanceById(ids[0], &gone));
  EXPECT_EQ(nullptr, gone);

  // By path: every module of the library.
  EXPECT_EQ(kOk, s_handler->UnloadModuleByPath(Wide(kPattern).Chars()));
  EXPECT_EQ(0, s_handler->GetModuleCount());
  EXPECT_EQ(kErrNotFound, s_handler->UnloadModuleByPath(Wide(kPattern).Chars()));
  EXPECT_EQ(kErrNotFound, s_handler->UnloadModuleByPath(Wide(s_root->dir + "/missing.zvp").Chars()));
  // A library that is not loaded is not loaded to be compared: its code never runs.
  {
    testsupport::ScopedEnv unseen("ZVP_TEST_NOVISUAL_LOADED", nullptr);
    EXPECT_EQ(kErrNotFound, s_handler->UnloadModuleByPath(Wide(kNoVisual).Chars()));
    std::string seen;
    EXPECT_FALSE(platform::GetEnvironment("ZVP_TEST_NOVISUAL_LOADED", &seen)) << "the library was loaded";
  }
}

TEST_F(VisualHandlerTest, AModuleInUseIsOnlyMarkedAndGoesWithItsLastInstance) {
  ASSERT_EQ(kOk, Load(kPattern));
  const std::vector<uint32_t> ids = Ids();
  ASSERT_EQ(2u, ids.size());
  IVisualInstance* a = Instance(ids[0]);
  IVisualInstance* b = Instance(ids[0]);
  ASSERT_TRUE(a && b);
  // Marked: still listed and answered for id 0, skipped by the walk, makes no instances.
  ASSERT_EQ(kOk, s_handler->UnloadModuleById(ids[0]));
  EXPECT_EQ(2, s_handler->GetModuleCount());
  EXPECT_EQ(ids[0], s_handler->GetNextModuleId(0));
  EXPECT_EQ(0u, s_handler->GetPrevModuleId(ids[1]));
  IVisualInstance* refused = nullptr;
  EXPECT_EQ(kErrNotFound, s_handler->CreateInstanceById(ids[0], &refused));
  EXPECT_EQ(kErrNotFound, ByName("", &refused)) << "the unnamed first-version module is marked";
  // Loading the file again clears the mark.
  EXPECT_EQ(kErrAlreadyExists, Load(kPattern));
  IVisualInstance* c = Instance(ids[0]);
  ASSERT_NE(nullptr, c);
  c->Release();
  // Unloading the unused ones keeps those with instances, marked; the last instance takes it.
  ASSERT_EQ(kOk, s_handler->UnloadUnused());
  EXPECT_EQ(1, s_handler->GetModuleCount());
  EXPECT_EQ(ids[0], s_handler->GetNextModuleId(0));
  EXPECT_EQ(kErrNotFound, s_handler->CreateInstanceById(ids[0], &refused));
  a->Release();
  EXPECT_EQ(1, s_handler->GetModuleCount());
  b->MarkModuleForUnload();
  b->Release();
  EXPECT_EQ(0, s_handler->GetModuleCount());
}

TEST_F(VisualHandlerTest, InstancesAreFoundByTheNameTheirModuleWasGiven) {
  ASSERT_EQ(kOk, Load(kPattern));
  IVisualInstance* instance = nullptr;
  // Not initialised yet: the first-version module has no name.
  EXPECT_EQ(kErrNotFound, ByName("Test Pattern", &instance));
  ASSERT_EQ(kOk, ByName("", &instance));
  EXPECT_EQ("", Name(instance));
  EXPECT_TRUE(instance->Attach(&m_player, kVisualRendering));
  EXPECT_EQ("Test Pattern", Name(instance));
  TString<unsigned short> author;
  ASSERT_EQ(kOk, instance->GetAuthor(&author));
  EXPECT_EQ("unknown", testsupport::Narrow(author));
  EXPECT_DOUBLE_EQ(1.0, instance->GetVersion());
  EXPECT_EQ(kErrNotFound, instance->SetString(Wide("a").Chars(), Wide("b").Chars()));
  void* face = nullptr;
  EXPECT_EQ(kErrUnknownType, instance->QueryInterface(IID_VisualHandler, &face, true, nullptr));
  IVisualInstance* found = nullptr;
  ASSERT_EQ(kOk, ByName("TEST PATTERN", &found));
  EXPECT_EQ(instance->GetModuleId(), found->GetModuleId());
  found->Release();
  // A component visual is named by its plug-in once it has a host.
  const uint32_t componentId = Ids()[1];
  IVisualInstance* component = Instance(componentId);
  ASSERT_TRUE(component->Attach(&m_player, kVisualRendering));
  EXPECT_EQ("Pattern Component", Name(component));
  ASSERT_EQ(kOk, ByName("pattern component", &found));
  EXPECT_EQ(componentId, found->GetModuleId());
  found->Release();
  EXPECT_EQ(kErrNotFound, ByName("Nobody", &found));
  // Detaching lets the player go.
  EXPECT_FALSE(instance->Attach(nullptr, kVisualRendering));
  EXPECT_EQ(nullptr, instance->GetRenderFace());
  component->Release();
  instance->Release();
}

TEST_F(VisualHandlerTest, AFirstVersionModuleDrawsEachNewBlockOfTheAudioHeard) {
  PluginLog log(kPattern);
  ASSERT_TRUE(log.Valid());
  ASSERT_EQ(kOk, Load(kPattern));
  IVisualInstance* instance = Instance(Ids()[0]);
  ASSERT_NE(nullptr, instance);
  EXPECT_EQ(nullptr, instance->GetRenderFace()) << "not attached";
  ASSERT_TRUE(instance->Attach(&m_player, 5)) << "a first-version module takes mode 1";
  IVisualRender* face = instance->GetRenderFace();
  ASSERT_NE(nullptr, face);
  Feed(0, 4000);
  Hear(1000);
  const int32_t renders = log->render;
  Target target(64, 32);
  EXPECT_TRUE(instance->NeedsRender());
  EXPECT_EQ(1, Render(face, target, {0, 0, 64, 32}));
  EXPECT_EQ(renders + 1, log->render.load());
  EXPECT_EQ(64, log->lastWidth);
  EXPECT_EQ(32, log->lastHeight);
  EXPECT_EQ(64, log->lastPitch);
  EXPECT_EQ(uint32_t((1000 - 512) * 1000 / 44100), log->lastTime);
  const VisData block = BlockEndingAt(1000);
  for (int32_t y : {0, 17, 31})
    for (int32_t x : {0, 1, 40, 63}) ASSERT_EQ(PatternPixel(x, y, &block), target.At(x, y)) << x << "," << y;
  // Without new audio the plug-in is not called, the counter stays, the picture is copied again.
  EXPECT_FALSE(instance->NeedsRender());
  target.surface->Clear(0);
  EXPECT_EQ(1, Render(face, target, {0, 0, 64, 32}));
  EXPECT_EQ(renders + 1, log->render.load());
  EXPECT_EQ(PatternPixel(40, 17, &block), target.At(40, 17));
  // 512 frames more are not new enough; 513 are.
  Hear(1512);
  EXPECT_EQ(1, Render(face, target, {0, 0, 64, 32}));
  Hear(1513);
  EXPECT_TRUE(instance->NeedsRender());
  EXPECT_EQ(2, Render(face, target, {0, 0, 64, 32}));
  const VisData later = BlockEndingAt(1513);
  EXPECT_EQ(PatternPixel(40, 17, &later), target.At(40, 17));
  // A player that cannot say what is heard: its answer.
  m_player.Forget("heardbytes");
  EXPECT_EQ(kErrNotFound, Render(face, target, {0, 0, 64, 32}));
  face->Release();
  instance->Release();
}

TEST_F(VisualHandlerTest, TheWorkSurfaceFollowsTheLargestAreaAfterTenFrames) {
  PluginLog log(kPattern);
  ASSERT_EQ(kOk, Load(kPattern));
  const uint32_t id = Ids()[0];
  IVisualInstance* small = Instance(id);
  IVisualInstance* wide = Instance(id);
  ASSERT_TRUE(small->Attach(&m_player, kVisualRendering));
  ASSERT_TRUE(wide->Attach(&m_player, kVisualRendering));
  const int32_t initialised = log->initialize;
  IVisualRender* smallFace = small->GetRenderFace();
  IVisualRender* wideFace = wide->GetRenderFace();
  Feed(0, 20000);
  Target target(200, 100);
  Hear(1000);
  Render(smallFace, target, {0, 0, 64, 32});
  EXPECT_EQ(64, log->lastWidth);
  // Another window of the same player: the same renderer, one initialisation, a surface as large
  // as both areas (made anew, so drawn afresh without new audio).
  Render(wideFace, target, {0, 40, 100, 60});
  EXPECT_EQ(initialised, log->initialize.load());
  EXPECT_EQ(100, log->lastWidth);
  EXPECT_EQ(32, log->lastHeight);
  // A new size of the small window: stretched copies until it was asked for on ten more frames.
  uint64_t heard = 1000;
  for (int frame = 1; frame <= 11; ++frame) {
    heard += 600;
    Hear(heard);
    Render(smallFace, target, {0, 0, 150, 40});
    EXPECT_EQ(frame <= 10 ? 100 : 150, log->lastWidth) << "frame " << frame;
    EXPECT_EQ(frame <= 10 ? 32 : 40, log->lastHeight) << "frame " << frame;
    EXPECT_NE(0u, target.At(149, 39)) << "the whole destination is covered";
  }
  // Two windows rendering in turn, each 300 frames of audio after the other (120 renders a
  // second): the renderer still draws every block that is new since the last one drawn.
  const int32_t before = log->render;
  for (int i = 0; i < 10; ++i) {
    heard += 300;
    Hear(heard);
    Render(i % 2 ? smallFace : wideFace, target, i % 2 ? TRect{0, 0, 150, 40} : TRect{0, 40, 100, 60});
  }
  EXPECT_EQ(before + 5, log->render.load());
  smallFace->Release();
  wideFace->Release();
  wide->Release();
  small->Release();
}

TEST_F(VisualHandlerTest, AComponentVisualDrawsThroughTheSurfaceAndReadsItsHost) {
  PluginLog log(kPattern);
  ASSERT_EQ(kOk, Load(kPattern));
  const int32_t made = log->pluginsMade, released = log->pluginsReleased, starts = log->starts;
  IVisualInstance* instance = Instance(Ids()[1]);
  EXPECT_FALSE(instance->Attach(&m_player, 2)) << "the plug-in takes mode 1 only";
  ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
  EXPECT_EQ(starts + 1, log->starts.load());
  IVisualRender* face = instance->GetRenderFace();
  ASSERT_NE(nullptr, face);
  Target target(40, 30);
  EXPECT_TRUE(instance->NeedsRender());
  EXPECT_EQ(0, Render(face, target, {5, 5, 35, 25}));
  EXPECT_EQ(kPatternComponentColour, target.At(10, 10));
  EXPECT_EQ(0u, target.At(2, 2)) << "outside the destination";
  // The host: the audio of the player's instance, 64-bit positions, the player itself.
  VisualHost* host = log->host;
  ASSERT_NE(nullptr, host);
  EXPECT_EQ(ZVP_ABI_VERSION, host->abiVersion);
  EXPECT_EQ(static_cast<void*>(static_cast<IPlayer*>(&m_player)), host->player);
  VisAudioData* audio = host->audio;
  const uint64_t far = uint64_t(6) << 30;  // 6 GiB into the stream
  Feed(far, 1000);
  m_player.SetReal("heardbytes", double(far + 800));
  EXPECT_EQ(int64_t(far + 800), audio->ops->GetHeardBytes(audio));
  int32_t channels = 0, rate = 0, bits = 0;
  ASSERT_TRUE(audio->ops->GetFormat(audio, &channels, &rate, &bits));
  EXPECT_EQ(2, channels);
  EXPECT_EQ(44100, rate);
  EXPECT_EQ(16, bits);
  int32_t state = -1;
  int64_t heard = 0, first = 0, last = 0;
  ASSERT_TRUE(audio->ops->GetPlayState(audio, &state, &heard, &first, &last));
  EXPECT_EQ(VIS_STATE_PLAYING, state);
  EXPECT_EQ(int64_t(far), first);
  EXPECT_EQ(int64_t(far + 2000), last);
  int8_t samples[4] = {};
  ASSERT_EQ(VIS_SAMPLES_OK, audio->ops->GetSamples(audio, far + 10 * kFrame, 1, 4, samples));
  EXPECT_EQ((std::vector<int8_t>{-10, -11, -12, -13}), std::vector<int8_t>(samples, samples + 4));
  EXPECT_EQ(VIS_SAMPLES_BAD_CHANNEL, audio->ops->GetSamples(audio, far, 2, 4, samples));
  m_player.SetText("title", "A Title");
  uint16_t title[4] = {};
  ASSERT_TRUE(audio->ops->GetTitle(audio, title, 4));
  EXPECT_EQ((std::vector<uint16_t>{'A', ' ', 'T', 0}), std::vector<uint16_t>(title, title + 4));
  EXPECT_FALSE(audio->ops->GetAuthor(audio, title, 4));
  uint16_t name[64] = {};
  EXPECT_EQ(17, host->ops->GetModuleName(host, name, 64));
  m_player.SetState(kChainPaused);
  ASSERT_TRUE(audio->ops->GetPlayState(audio, &state, &heard, &first, &last));
  EXPECT_EQ(VIS_STATE_PAUSED, state);
  m_player.SetState(kChainPlaying);
  face->Release();
  instance->Release();
  // Unloading lets the plug-in object go.
  ASSERT_EQ(kOk, s_handler->UnloadModules(true));
  EXPECT_EQ(made, log->pluginsMade.load()) << "the attach took over the renderer the load bound";
  EXPECT_EQ(released + 1, log->pluginsReleased.load());
  EXPECT_EQ(log->pluginsMade.load(), log->pluginsReleased.load());
}

TEST_F(VisualHandlerTest, FirstVersionModulesAskTheirHostAboutThePlayer) {
  PluginLog log(kPattern);
  ASSERT_EQ(kOk, Load(kPattern));
  IVisualInstance* instance = Instance(Ids()[0]);
  ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
  IVisHostQuery* query = log->query;
  ASSERT_NE(nullptr, query);
  m_player.SetReal("streamtime", 12.3456);
  m_player.SetReal("totaltime", 200.5);
  m_player.SetText("title", "Song");
  m_player.SetText("url", "file:///music/song.wav");
  const struct {
    const char* name;
    bool known;
    int32_t value;
  } ints[] = {{"CurrentSongPosition", true, 12345}, {"currentsonglength", true, 200500}, {"volume", false, 0}};
  for (const auto& c : ints) {
    int32_t value = -1;
    EXPECT_EQ(c.known, query->ops->GetInt(query, c.name, &value)) << c.name;
    if (c.known) {
      EXPECT_EQ(c.value, value) << c.name;
    }
  }
  const struct {
    const char* name;
    const char* text;  // null: none
  } texts[] = {{"currentsongtitle", "Song"},   {"currentsongfilename", "file:///music/song.wav"},
               {"currentskinname", "unknown"}, {"currentsongposition", "12345"},
               {"currentsongauthor", nullptr}, {"anything", nullptr}};
  for (const auto& c : texts) {
    char* text = query->ops->GetString(query, c.name);
    if (c.text) {
      ASSERT_NE(nullptr, text) << c.name;
      EXPECT_STREQ(c.text, text);
    } else {
      EXPECT_EQ(nullptr, text) << c.name;
    }
    if (text) query->ops->FreeString(query, text);
  }
  instance->Release();
}

TEST_F(VisualHandlerTest, SettingsAreSavedInTheUsersDataFolderWhenTheRendererGoes) {
  PluginLog log(kPattern);
  const std::string ini = s_root->dir + "/data/Team Zimbrel/visual_handler_tests/vis.ini";
  platform::DeletePath(ini.c_str());
  TString<unsigned short> before;
  GetCurrentDirectoryPath(before);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const int32_t saves = log->saveSettings, deinits = log->deinitialize;
    ASSERT_EQ(kOk, Load(kPattern));
    IVisualInstance* instance = Instance(Ids()[0]);
    ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
    EXPECT_EQ(run == 1 ? -1 : 1, log->savesRead) << "what the file held when the plug-in opened it";
    instance->Release();
    EXPECT_EQ(saves, log->saveSettings.load()) << "the renderer stays with its module";
    // Unloading the module (or the end of the program) saves them and lets the plug-in go.
    ASSERT_EQ(kOk, s_handler->UnloadModules(true));
    EXPECT_EQ(saves + 1, log->saveSettings.load());
    EXPECT_EQ(deinits + 1, log->deinitialize.load());
    EXPECT_EQ("[Test Pattern]\nSaves=" + std::to_string(run) + "\n", testsupport::ReadFileBytes(ini));
  }
  TString<unsigned short> after;
  GetCurrentDirectoryPath(after);
  EXPECT_EQ(testsupport::Narrow(before), testsupport::Narrow(after)) << "no call changed the current directory";
}

TEST_F(VisualHandlerTest, AFaultingPluginIsReportedOnceAndDisabledWhileTheOthersRender) {
  ASSERT_TRUE(m_status.Listening());
  PluginLog renderLog(kFaultRender), initLog(kFaultInit), patternLog(kPattern);
  ASSERT_EQ(kOk, Load(kPattern));
  // fault_init, fault_query, fault_render: QueryModule of fault_query faults while loading.
  ASSERT_EQ(kOk, Load(Folder(kFaultRender) + "/*.zvp"));
  const std::string queryLine = "Visual '" + kFaultQuery + "' crashed! (in query)";
  EXPECT_EQ(std::vector<std::string>{queryLine}, m_status.Texts());
  ASSERT_EQ(4, s_handler->GetModuleCount()) << "the pattern's two, fault_init, fault_render";
  // A file whose QueryModule faulted is not called again.
  EXPECT_EQ(kOk, Load(kFaultQuery));
  EXPECT_EQ(1u, m_status.Texts().size());

  const std::vector<uint32_t> ids = Ids();
  ASSERT_EQ(4u, ids.size());
  IVisualInstance* pattern = Instance(ids[0]);
  IVisualInstance* init = Instance(ids[2]);
  IVisualInstance* render = Instance(ids[3]);
  ASSERT_TRUE(pattern && init && render);
  ASSERT_TRUE(pattern->Attach(&m_player, kVisualRendering));
  // Initialize divides by zero: reported by path (the module had no name yet), disabled.
  EXPECT_TRUE(init->Attach(&m_player, kVisualRendering));
  EXPECT_EQ(1, initLog->initialize.load());
  ASSERT_TRUE(render->Attach(&m_player, kVisualRendering));
  EXPECT_EQ("Faulty Render", Name(render));
  IVisualRender* faces[3] = {pattern->GetRenderFace(), init->GetRenderFace(), render->GetRenderFace()};
  Feed(0, 30000);
  Target target(32, 16);
  uint64_t heard = 1000;
  int32_t patternFrames = 0;
  for (int frame = 0; frame < 8; ++frame) {
    heard += 700;
    Hear(heard);
    for (IVisualRender* face : faces) {
      target.surface->Clear(0xFF808080u);
      const int32_t frames = Render(face, target, {0, 0, 32, 16});
      if (face == faces[0]) {
        EXPECT_EQ(patternFrames + 1, frames) << "the pattern keeps drawing";
        patternFrames = frames;
        const VisData block = BlockEndingAt(heard);
        EXPECT_EQ(PatternPixel(5, 5, &block), target.At(5, 5));
      } else {
        // A disabled plug-in's picture is still copied out: what it had (nothing).
        EXPECT_EQ(0u, target.At(5, 5));
      }
    }
  }
  EXPECT_EQ(1, renderLog->render.load()) << "called once, never again";
  EXPECT_EQ(0, initLog->render.load()) << "a module whose Initialize faulted is not drawn";
  const std::vector<testsupport::StatusLines::Line> lines = m_status.Lines();
  const std::vector<std::string> expected = {queryLine, "Visual '" + kFaultInit + "' crashed! (in initialize)",
                                             "Visual 'Faulty Render' crashed! (in render)"};
  ASSERT_EQ(expected.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(expected[i], lines[i].text);
    EXPECT_EQ(uint32_t(kStatusError), lines[i].kind);
  }
  // Disabled modules: skipped by the walk, no new instances, nothing more called when they go.
  EXPECT_EQ((std::vector<uint32_t>{ids[0], ids[1]}), Ids());
  IVisualInstance* refused = nullptr;
  EXPECT_EQ(kErrNotFound, s_handler->CreateInstanceById(ids[3], &refused));
  EXPECT_EQ(kErrNotFound, ByName("Faulty Render", &refused));
  EXPECT_FALSE(render->NeedsRender());
  for (IVisualRender* face : faces) face->Release();
  pattern->Release();
  init->Release();
  render->Release();
  ASSERT_EQ(kOk, s_handler->UnloadModules(true));
  EXPECT_EQ(0, initLog->saveSettings.load());
  EXPECT_EQ(3u, m_status.Texts().size());
}

// Windows render on threads of their own while audio arrives and the GUI thread looks modules up,
// loads them again and unloads what is unused; the last instance takes its marked module with it.
TEST_F(VisualHandlerTest, RendersOnSeveralThreadsMeetLoadingAndUnloading) {
  PluginLog log(kPattern);
  ASSERT_EQ(kOk, Load(kPattern));
  const std::vector<uint32_t> ids = Ids();
  const int32_t initialised = log->initialize, deinitialised = log->deinitialize;
  std::atomic<bool> stop{false};
  Feed(0, 500);
  std::vector<std::thread> threads;
  std::atomic<int32_t> drawn[3] = {};
  for (int w = 0; w < 3; ++w) {
    // Two windows of the first-version module, one of the component visual.
    IVisualInstance* instance = Instance(ids[w < 2 ? 0 : 1]);
    ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
    threads.emplace_back([&, w, instance] {
      IVisualRender* face = instance->GetRenderFace();
      Target target(48, 24);
      while (!stop.load()) {
        const int32_t frames = Render(face, target, {0, 0, 40 + 4 * w, 20});
        if (frames >= 0) drawn[w] = std::max(drawn[w].load(), frames);
        instance->NeedsRender();
        platform::SleepMs(1);
      }
      face->Release();
      instance->Release();
    });
  }
  // The audio: what the endpoint writes, a little ahead of what is heard.
  threads.emplace_back([&] {
    uint32_t fed = 500;
    while (!stop.load()) {
      Feed(uint64_t(fed) * kFrame, 700, fed);
      fed += 700;
      Hear(fed - 300);
      platform::SleepMs(2);
    }
  });
  for (int round = 0; round < 40; ++round) {
    IVisualInstance* named = nullptr;
    if (ByName("Test Pattern", &named) == kOk) {
      EXPECT_EQ("Test Pattern", Name(named));
      named->Release();
    }
    EXPECT_EQ(kErrAlreadyExists, Load(kPattern));
    EXPECT_EQ(kOk, s_handler->UnloadUnused());  // everything is in use: only marked
    EXPECT_EQ(2, s_handler->GetModuleCount());
    platform::SleepMs(5);
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_GT(drawn[0].load(), 10);
  EXPECT_GT(drawn[1].load(), 10);
  EXPECT_GT(log->draws.load(), 10);
  // Marked by the last UnloadUnused, both went with their last instances.
  EXPECT_EQ(0, s_handler->GetModuleCount());
  EXPECT_EQ(initialised + 1, log->initialize.load()) << "one initialisation for both windows";
  EXPECT_EQ(deinitialised + 1, log->deinitialize.load());
}

TEST_F(VisualHandlerTest, LoadAllModulesReadsTheProgramsFolderAndTheUsersOwn) {
  // The user's own folder below the data folder, with a visual in a folder of its own.
  const std::string own = s_root->dir + "/data/Team Zimbrel/visual_handler_tests/vis/more";
  ASSERT_TRUE(platform::MakePrivateFolders(own.c_str()));
  testsupport::WriteFileBytes(own + "/spectrum.zvp", testsupport::ReadFileBytes(kSpectrum));
  ASSERT_EQ(kOk, s_handler->LoadAllModules(0));
  // The program's folder (tests/vis and its folder faulty), then the user's.
  std::vector<std::string> names;
  for (uint32_t id = s_handler->GetNextModuleId(0); id != 0; id = s_handler->GetNextModuleId(id)) {
    IVisualInstance* instance = Instance(id);
    ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
    names.push_back(Name(instance));
    instance->Release();
  }
  // fault_init's Initialize faulted before it had a name; fault_query is no module.
  EXPECT_EQ((std::vector<std::string>{"Test Pattern", "Pattern Component", "", "Faulty Render", "Spectrum and Scope"}),
            names);
}

TEST_F(VisualHandlerTest, PostEffectsRunOverTheModulesPictureAndTheWalkFindsThem) {
  IVisualPostEffect* effect = nullptr;
  Guid clsid{};
  ASSERT_EQ(kOk, s_handler->GetNextPostEffect(&effect, &clsid));
  ASSERT_NE(nullptr, effect);
  EXPECT_TRUE(clsid == CLSID_VisualHandler);
  // Only the fade: every byte b becomes b - b / 8.
  ASSERT_EQ(kOk, effect->SetBool(W(u"smoke"), 0));
  ASSERT_EQ(kOk, effect->SetDouble(W(u"zoom"), 0));
  PostEffectList list;
  list.Append({clsid, effect});
  ASSERT_EQ(kOk, Load(kPattern));
  IVisualInstance* instance = Instance(Ids()[0]);
  ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
  IVisualRender* face = instance->GetRenderFace();
  Feed(0, 4000);
  Hear(1000);
  Target target(16, 8);
  Render(face, target, {0, 0, 16, 8}, &list);
  const VisData block = BlockEndingAt(1000);
  auto faded = [](uint32_t p, int times) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t b = (p >> shift) & 0xFF;
      for (int t = 0; t < times; ++t) b -= b >> 3;
      out |= b << shift;
    }
    return out;
  };
  EXPECT_EQ(faded(PatternPixel(9, 3, &block), 1), target.At(9, 3));
  // On every frame, new audio or not: the picture fades on.
  Render(face, target, {0, 0, 16, 8}, &list);
  EXPECT_EQ(faded(PatternPixel(9, 3, &block), 2), target.At(9, 3));
  face->Release();
  instance->Release();
  // The walk ends after the only member; a class that is not a member has nothing after it.
  ASSERT_EQ(kOk, s_handler->GetNextPostEffect(&effect, &clsid));
  EXPECT_EQ(nullptr, effect);
  ASSERT_EQ(kOk, s_handler->GetNextPostEffect(&effect, &clsid));
  ASSERT_NE(nullptr, effect);
  Guid stranger = IID_VisualHandler;
  ASSERT_EQ(kOk, s_handler->GetNextPostEffect(&effect, &stranger));
  EXPECT_EQ(nullptr, effect);
}

TEST_F(VisualHandlerTest, ListenersAreListedOnce) {
  struct Listener : IVisualHandlerListener {
    void OnVisualsChanged() override {}
  } listener;
  EXPECT_EQ(kOk, s_handler->SetListener(&listener, true));
  EXPECT_EQ(kErrAlreadyExists, s_handler->SetListener(&listener, true));
  EXPECT_EQ(kOk, s_handler->SetListener(&listener, false));
  EXPECT_EQ(kErrNotFound, s_handler->SetListener(&listener, false));
  void* face = nullptr;
  EXPECT_EQ(kErrUnknownType, s_handler->QueryInterface(IID_VisualPostEffect, &face, true, nullptr));
  EXPECT_EQ(kOk, s_handler->QueryInterface(IID_VisualHandler, &face, true, nullptr));
  static_cast<IVisualHandler*>(face)->Release();
}

// The shipped visual, drawing a tune made in code as it plays at 60 frames a second: frames compared
// with the pictures kept beside this test (per channel, a small tolerance for the floating point of
// other builds). ZB2_WRITE_REFERENCES=1 writes them anew.
TEST_F(VisualHandlerTest, TheShippedSpectrumAndScopeDrawsATune) {
  ASSERT_EQ(kOk, Load(kSpectrum));
  IVisualInstance* instance = Instance(Ids()[0]);
  ASSERT_TRUE(instance->Attach(&m_player, kVisualRendering));
  EXPECT_EQ("Spectrum and Scope", Name(instance));
  IVisualRender* face = instance->GetRenderFace();
  const std::vector<int16_t> tune = visualtest::MakeTune(4.0);
  const uint32_t frames = uint32_t(tune.size() / 2);
  s_store->SetFormat(kInstance, 2, visualtest::kTuneRate, 16, false, 0);
  constexpr uint32_t kStep = visualtest::kTuneRate / 60;
  const int32_t width = 320, height = 180;
  Target target(width, height);
  std::string update;
  const bool write = platform::GetEnvironment("ZB2_WRITE_REFERENCES", &update) && update == "1";
  const std::vector<uint32_t> captures = {60, 97, 150, 200};  // frame numbers
  uint32_t appended = 0;
  for (uint32_t frame = 1; frame <= captures.back(); ++frame) {
    // Packets of a step ahead of what is heard, as an output's buffer holds them.
    const uint32_t upTo = std::min(frames, (frame + 2) * kStep);
    if (upTo > appended) {
      s_store->Append(kInstance, tune.data() + 2 * appended, (upTo - appended) * 4);
      appended = upTo;
    }
    Hear(uint64_t(frame) * kStep);
    Render(face, target, {0, 0, width, height});
    if (std::find(captures.begin(), captures.end(), frame) == captures.end()) continue;
    const std::string name = "spectrum-" + std::to_string(frame) + ".png";
    const std::string reference = std::string(ZB_SOURCE_DIR) + "/visual/tests/references/" + name;
    if (write) {
      ASSERT_TRUE(
          testsupport::WritePng(reference, width, height, false, [&](int x, int y) { return target.At(x, y); }));
      continue;
    }
    testsupport::PngPicture expected;
    ASSERT_TRUE(testsupport::ReadPng(reference, &expected)) << reference;
    testsupport::PngPicture actual{width, height, {}};
    actual.pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) actual.pixels.push_back(target.At(x, y) | 0xFF000000u);
    const testsupport::PictureDifference difference = testsupport::ComparePictures(expected, actual, 6);
    // A bar may stand one row higher or lower in another build; nothing more.
    EXPECT_LT(difference.pixels, width * height / 200) << name << ": first difference at " << difference.x << ","
                                                        << difference.y;
  }
  face->Release();
  instance->Release();
}

}  // namespace
