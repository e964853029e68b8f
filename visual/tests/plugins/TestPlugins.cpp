// The tests' visual plug-ins, one source built several times (visual/CMakeLists.txt):
//   ZVP_TEST_PATTERN       "pattern.zvp": a first-version module "Test Pattern" (version 1, spectrum
//                          and post effects) drawing PatternPixel, keeping a count of its saves in
//                          the settings file, and a component visual "Pattern Component"
//   ZVP_TEST_FAULT_RENDER  "fault_render.zvp": "Faulty Render" (version 0) writes through null in Render
//   ZVP_TEST_FAULT_QUERY   "fault_query.zvp": QueryModule runs an illegal instruction
//   ZVP_TEST_FAULT_INIT    "fault_init.zvp": "Faulty Init" (version 1) divides by zero in Initialize
//   ZVP_TEST_NO_VISUAL     "novisual.zvp": a library without visuals; loading it sets
//                          ZVP_TEST_NOVISUAL_LOADED=1 in the environment (a test sees a load)
// Every one exports ZvpTestCallLog.
#include <cstdio>
#include <cstring>
#include <string>

#include "visual/tests/plugins/TestPluginLog.h"

#ifdef ZVP_TEST_NO_VISUAL
#include "platform/Process.h"

namespace {
// The initializer of a namespace-scope object with a run-time call runs while the library is being
// loaded, so the load alone leaves the mark, with no export called.
const bool g_loadSeen = platform::SetEnvironment("ZVP_TEST_NOVISUAL_LOADED", "1");
}  // namespace
#endif

#ifdef ZVP_TEST_PATTERN
#include "framework/foundation/ComponentLibrary.h"
#include "surface/ISurface.h"
#include "visual/PluginIds.h"
#endif

// C linkage keeps the exported name unmangled, so it can be looked up as a plain string; default
// visibility keeps it exported even where a build hides symbols.
#define ZVP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each built library has its own log. Nothing here resets it, so counts add up for as long as the
// library stays loaded.
ZvpTestLog g_log;

#if defined(ZVP_TEST_PATTERN)

constexpr const char* kSection = "[Test Pattern]";

void Initialize() { ++g_log.initialize; }

// Pitch counts pixels, not bytes, because it indexes a uint32_t pointer: with a pitch of 8, x 2
// and y 3 land at index 26.
void Render(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, VisData* data) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) pixels[int64_t(y) * pitch + x] = PatternPixel(x, y, data);
  // Bin 0 is the first candidate and only a strictly greater value replaces it, so ties go to the
  // lowest bin: 5, 9, 9 gives 1, and silence gives 0.
  uint8_t peak = 0;
  for (int k = 1; k < VIS_SPECTRUM_BINS; ++k)
    if (data->spectrum[0][k] > data->spectrum[0][peak]) peak = uint8_t(k);
  g_log.lastWidth = width;
  g_log.lastHeight = height;
  g_log.lastPitch = pitch;
  g_log.lastTime = data->time;
  g_log.lastFirstSample = data->waveform[0][0];
  g_log.lastSpectrumPeakBin = peak;
  // The atomic count goes up last, so a reader that sees it change finds the plain fields above
  // already written for that frame.
  ++g_log.render;
}

// The settings file: this plug-in's section holds "Saves=<n>".
int32_t ReadSaves(const char* iniPath) {
  // A missing file and a file without the entry both give -1.
  FILE* file = std::fopen(iniPath, "r");
  if (!file) return -1;
  char line[256];
  bool inSection = false;
  int32_t saves = -1;
  while (std::fgets(line, sizeof line, file)) {
    // Each header line decides anew, so a Saves entry under another section is passed over. Only
    // the prefix is compared, which ignores the newline fgets keeps.
    if (line[0] == '[') inSection = std::strncmp(line, kSection, std::strlen(kSection)) == 0;
    if (inSection && std::sscanf(line, "Saves=%d", &saves) == 1) break;
  }
  std::fclose(file);
  return saves;
}

void OpenSettings(const char* iniPath) {
  ++g_log.openSettings;
  g_log.savesRead = ReadSaves(iniPath);
}

void SaveSettings(const char* iniPath) {
  // With nothing read the count starts at 1; a file holding Saves=1 becomes Saves=2.
  const int32_t saves = ReadSaves(iniPath) < 0 ? 1 : ReadSaves(iniPath) + 1;
  const std::string temporary = std::string(iniPath) + ".new";
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) return;
  std::fprintf(file, "%s\nSaves=%d\n", kSection, saves);
  // The rename waits for fclose to report that the buffered text was written, so a failed close
  // leaves the previous settings in place.
  if (std::fclose(file) == 0) std::rename(temporary.c_str(), iniPath);
  ++g_log.saveSettings;
}

void Deinitialize() { ++g_log.deinitialize; }

void SetHostQuery(IVisHostQuery* query) {
  g_log.query = query;
  ++g_log.setHostQuery;
}

// The entries are positional and must follow the field order of VisModuleRecord. QueryModule hands
// out this object's address, so it needs static storage.
const VisModuleRecord kRecord = {1,
                                 "Test Pattern",
                                 VIS_FLAG_SPECTRUM | VIS_FLAG_POST_EFFECTS,
                                 &Initialize,
                                 &Render,
                                 &SaveSettings,
                                 &OpenSettings,
                                 &Deinitialize,
                                 nullptr,
                                 &SetHostQuery,
                                 ZVP_ABI_VERSION};

// The component visual: one object per request of its class object.
struct PatternVisual {
  // Must stay the first member: Of casts a pointer to it back to the whole object.
  IVisualPlugin face;
  VisRenderer renderer;
  // Starts at 1, the reference that CreateVisual hands to its caller.
  std::atomic<int32_t> refs{1};
  VisualHost* host = nullptr;
};

PatternVisual* Of(IVisualPlugin* self) { return reinterpret_cast<PatternVisual*>(self); }

int32_t VisualQuery(IVisualPlugin*, const ZvpGuid*, void** out, bool, void*) {
  if (out) *out = nullptr;
  return kErrUnknownType;
}
int32_t VisualAddRef(IVisualPlugin* self) { return ++Of(self)->refs; }
// The decremented value is kept in a local because the object may be gone by the time it is
// returned.
int32_t VisualRelease(IVisualPlugin* self) {
  const int32_t n = --Of(self)->refs;
  if (n == 0) {
    ++g_log.pluginsReleased;
    delete Of(self);
  }
  return n;
}
// A null host is recorded too, but then no name is set.
void VisualSetHost(IVisualPlugin* self, VisualHost* host) {
  Of(self)->host = host;
  g_log.host = host;
  static const uint16_t kName[] = {'P', 'a', 't', 't', 'e', 'r', 'n', ' ', 'C',
                                   'o', 'm', 'p', 'o', 'n', 'e', 'n', 't', 0};
  if (host) host->ops->SetModuleName(host, kName);
}
bool VisualAcceptsMode(IVisualPlugin*, int32_t mode) { return mode == 1; }
void Draw(VisRenderer*, ISurface* surface) {
  surface->Clear(kPatternComponentColour);
  ++g_log.draws;
}
constexpr VisRendererOps kRendererOps = {&Draw};
// The renderer lives inside the visual, so repeated calls return the same pointer and it is valid
// only until the last release. Any kind but 1 gets null and leaves the settings untouched.
VisRenderer* VisualCreateRenderer(IVisualPlugin* self, int32_t kind, VisOutputSettings* settings) {
  if (kind != 1) return nullptr;
  settings->ops->SetBitsPerPixel(settings, 32);
  Of(self)->renderer.ops = &kRendererOps;
  return &Of(self)->renderer;
}
void VisualStart(IVisualPlugin*) { ++g_log.starts; }
bool VisualNeedsRender(IVisualPlugin*) { return true; }
void VisualStop(IVisualPlugin*) { ++g_log.stops; }

// Positional as well: the null entries are operations this visual does not supply.
constexpr IVisualPluginOps kVisualOps = {
    &VisualQuery,       &VisualAddRef,         &VisualRelease, &VisualSetHost, nullptr,
    &VisualAcceptsMode, &VisualCreateRenderer, nullptr,        nullptr,        nullptr,
    &VisualStart,       &VisualNeedsRender,    &VisualStop};

// {DDA3A94E-D0D2-4C21-9CAA-09DE0D49B1A9}
constexpr Guid CLSID_PatternComponent = {0xDDA3A94E, 0xD0D2, 0x4C21, {0x9C, 0xAA, 0x09, 0xDE, 0x0D, 0x49, 0xB1, 0xA9}};

int CreateVisual(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  // The out pointer is already cleared here, so a refused interface leaves the caller with null
  // and no object made.
  if (iid != visual::IID_VisualPlugin) return kErrUnknownType;
  PatternVisual* made = new PatternVisual();
  made->face.ops = &kVisualOps;
  ++g_log.pluginsMade;
  *out = &made->face;
  return kOk;
}

const ComponentClass kClasses[] = {
    {CLSID_PatternComponent, "Pattern Component", &visual::CATID_VisualPlugins, &CreateVisual},
};

#elif defined(ZVP_TEST_FAULT_RENDER)

void Render(uint32_t*, int32_t, int32_t, int32_t, VisData*) {
  // Counted before the fault, so the log shows that the call arrived. The volatile pointer below
  // keeps the compiler from dropping the write.
  ++g_log.render;
  *static_cast<volatile uint32_t*>(nullptr) = 1;
}
const VisModuleRecord kRecord = {0,       "Faulty Render", 0,       nullptr, &Render,        nullptr,
                                 nullptr, nullptr,         nullptr, nullptr, ZVP_ABI_VERSION};

#elif defined(ZVP_TEST_FAULT_INIT)

// Both read at run time, so the division is the processor's (a dividend of 1 would let the compiler
// answer by comparisons instead).
volatile int32_t g_dividend = 7;
volatile int32_t g_zero = 0;
// A volatile target makes the store a side effect, so the division cannot be discarded as unused.
volatile int32_t g_quotient = 0;

void Initialize() {
  ++g_log.initialize;
  g_quotient = g_dividend / g_zero;
}
// These two only count, which lets the log show whether the module is still called after
// Initialize.
void Render(uint32_t*, int32_t, int32_t, int32_t, VisData*) { ++g_log.render; }
void SaveSettings(const char*) { ++g_log.saveSettings; }
const VisModuleRecord kRecord = {1,       "Faulty Init", 0,       &Initialize, &Render,        &SaveSettings,
                                 nullptr, nullptr,       nullptr, nullptr,     ZVP_ABI_VERSION};

#endif

}  // namespace

// The log is static data of the library, so the pointer is good only while the library stays
// loaded.
ZVP_EXPORT ZvpTestLog* ZvpTestCallLog() { return &g_log; }

#if defined(ZVP_TEST_PATTERN) || defined(ZVP_TEST_FAULT_RENDER) || defined(ZVP_TEST_FAULT_INIT)
ZVP_EXPORT const VisModuleRecord* QueryModule() { return &kRecord; }
#elif defined(ZVP_TEST_FAULT_QUERY)
ZVP_EXPORT const VisModuleRecord* QueryModule() { __builtin_trap(); }
#endif

#ifdef ZVP_TEST_PATTERN
ZB_COMPONENT_LIBRARY(kClasses, nullptr)
#endif
