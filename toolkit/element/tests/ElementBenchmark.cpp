// Element speed beside plain C++ in the same run: a property look-up found at the element itself, its
// parent, its window or the global table (1 to 4 levels, the name in mixed case) beside one
// std::unordered_map look-up of the same name; and an event routed by an element to its window
// (window resolved and counted, request built and queued under the queue lock) beside a virtual call
// that hands the same words to an object. Each figure is the mean of a batch of 1000 operations, in
// nanoseconds; ratio is the reference's time / ours (above 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <string>
#include <unordered_map>

#include "framework/foundation/BasicErrors.h"
#include "toolkit/IElement.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/containers/PropertyTable.h"

namespace {

constexpr int kBatch = 1000;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A window that keeps nothing: one request slot, reused; its own property table, then the global one.
class SinkWindow final : public IToolkitWindow {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override { return --m_refs; }
  IWindow* Face() override { return reinterpret_cast<IWindow*>(static_cast<IQorObject*>(this)); }
  void LockQueue() override { m_queue.Enter(); }
  void UnlockQueue() override { m_queue.Leave(); }
  void* BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) override {
    if (attachCopy) *attachCopy = nullptr;
    if (request.bits == kRequestAttach) {
      // The attach records stay: they name each element's parent while no window thread runs.
      m_attached.push_back(*static_cast<const ElementEvent*>(request.data));
      if (attachCopy) *attachCopy = &m_attached.back();
    }
    m_slot = request;
    return &m_slot;
  }
  bool QueueRequest(void*, bool) override { return ++m_queued, true; }
  void DropRequest(void*) override {}
  bool CancelRequests(const ElementCancel&) override { return false; }
  bool CaptureControl(IElement*, int32_t, const void*) override { return true; }
  CriticalSection& ElementListLock() override { return m_list; }
  void* GetProperty(const char* name, int32_t* type, bool addRef) override {
    void* value = nullptr;
    if (m_properties.Lookup(name, &value, type, addRef)) return value;
    return ToolkitContext::Instance().Windows().GetGlobalProperty(name, type, addRef);
  }
  int32_t DispatchKey(int32_t, bool, int32_t) override { return 0; }
  bool ReleaseCursor(IElement*) override { return false; }
  void ClientToScreen(TPoint*) override {}
  void ScreenPosition(TPoint* out) override { *out = TPoint{0, 0}; }
  bool OnWindowThread() override { return false; }
  bool HoldsInput(IElement*, bool) override { return false; }
  bool IsMinimised() override { return false; }
  bool IsTopmost() override { return false; }
  void RootClosing() override {}
  void SetDocked(IElement*, bool) override {}
  bool HasElements() override { return true; }
  void SendClose() override {}
  void RecheckDithering() override {}
  int32_t EnumerateMonitors(TArray<MonitorRecord>*) override { return 0; }

  PropertyTable& Properties() { return m_properties; }
  int64_t Queued() const { return m_queued; }

 private:
  std::atomic<int> m_refs{0};
  CriticalSection m_queue;
  CriticalSection m_list;
  ElementRequest m_slot{};
  std::deque<ElementEvent> m_attached;
  PropertyTable m_properties{PropertyTable::kWindowBuckets};
  int64_t m_queued = 0;
};

IElement* NewElement() {
  static const ComponentClass kRow{CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject};
  void* out = nullptr;
  CreateTovrinObject(kRow, IID_Element, &out, nullptr);
  return static_cast<IElement*>(out);
}

// A root and its child in a listed sink window.
struct Tree {
  Tree() {
    ToolkitContext::Instance().Windows().AddWindow(&window);
    root->SetWindow(window.Face());
    ElementEvent record{};
    record.rect = TRect{0, 0, 100, 100};
    root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
    record.parent = root;
    child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  }
  ~Tree() {
    child->Release();
    root->Release();
    ToolkitContext::Instance().Windows().RemoveWindow(&window);
  }
  SinkWindow window;
  IElement* root = NewElement();
  IElement* child = NewElement();
};

void* Word(intptr_t v) { return reinterpret_cast<void*>(v); }

// Arg: the level the name is stored at (1 the element, 2 its parent, 3 the window, 4 the global table).
void BM_PropertyLookup(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Tree tree;
  const std::string name = "bench.level" + std::to_string(level);
  switch (level) {
    case 1:
      tree.child->SetProperty(name.c_str(), Word(7), kPropertyInteger);
      break;
    case 2:
      tree.root->SetProperty(name.c_str(), Word(7), kPropertyInteger);
      break;
    case 3:
      tree.window.Properties().Set(name.c_str(), Word(7), kPropertyInteger);
      break;
    default:
      ToolkitContext::Instance().Windows().SetGlobalProperty(name.c_str(), Word(7), kPropertyInteger);
      break;
  }
  // A few neighbours in every table, so no look-up meets an empty one.
  for (int i = 0; i < 8; ++i) {
    std::string other = "bench.other" + std::to_string(i);
    tree.child->SetProperty(other.c_str(), Word(i), kPropertyInteger);
    tree.root->SetProperty(other.c_str(), Word(i), kPropertyInteger);
    tree.window.Properties().Set(other.c_str(), Word(i), kPropertyInteger);
  }
  std::unordered_map<std::string, intptr_t> map;
  for (int i = 0; i < 8; ++i) map["bench.other" + std::to_string(i)] = i;
  map[name] = 7;
  std::string asked = "Bench.Level" + std::to_string(level);
  std::string lowered = name;
  if (!tree.child->GetProperty(asked.c_str(), nullptr, true, false)) {
    state.SkipWithError("the name is not found");
    return;
  }

  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      int32_t type = 0;
      benchmark::DoNotOptimize(tree.child->GetProperty(asked.c_str(), &type, true, false));
    }
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      auto found = map.find(lowered);
      benchmark::DoNotOptimize(found == map.end() ? 0 : found->second);
    }
    theirs += Seconds(start);
  }
  double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_ns"] = ours / n * 1e9;
  state.counters["map_ns"] = theirs / n * 1e9;
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_PropertyLookup)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// The reference: the same words handed to an object through one virtual call.
struct Receiver {
  virtual ~Receiver() = default;
  virtual bool Take(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra) = 0;
};
struct CountingReceiver final : Receiver {
  bool Take(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra) override {
    slot = ElementRequest{nullptr, static_cast<uint32_t>(code), time, value, extra, data, 0, time == 0};
    return ++count, true;
  }
  ElementRequest slot{};
  int64_t count = 0;
};

void BM_EventRouting(benchmark::State& state) {
  Tree tree;
  CountingReceiver counting;
  Receiver* receiver = &counting;
  benchmark::DoNotOptimize(receiver);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(tree.child->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0));
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(receiver->Take(kEventInvalidate, 0, 0, nullptr, 0));
    theirs += Seconds(start);
  }
  double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_ns"] = ours / n * 1e9;
  state.counters["virtual_ns"] = theirs / n * 1e9;
  state.counters["ratio"] = theirs / ours;
  state.counters["queued"] = static_cast<double>(tree.window.Queued());
}
BENCHMARK(BM_EventRouting);

}  // namespace
