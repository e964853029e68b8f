// Fakes around an endpoint over an IOutputDevice (the generic output) for its
// tests: a recording device whose heard position the test moves, an upstream
// pin that plays a scripted stream, and a chain that records seeks and the
// merged settings the output reaches. Each lives in its test (a member of the
// fixture): counted, so the test can check the balance, but never deleted by
// its count.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "platform/Event.h"

namespace testsupport {

// Mono 8-bit at 1000 Hz: one byte is one millisecond, so byte counts read as times.
constexpr int32_t kRate = 1000;
constexpr uint32_t kBuffer = 4000;

// The IQorObject slots of a fake that lives in its test: it answers no
// interface (`answer`, with out null) and counts without ever deleting itself.
template <class Interface, int answer = kErrUnknownType>
class FixtureObject : public Interface {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return answer;
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }

  std::atomic<int> refs{0};
};

class FakeDevice final : public FixtureObject<IOutputDevice> {
 public:
  // The device's own properties: none.
  int GetString(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  int GetInt(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int GetDouble(const unsigned short*, double*) override { return kErrNotFound; }
  int EnumProperties(PropertyList*) override { return kOk; }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short*, int32_t) override { return kErrNotFound; }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override { return kOk; }
  int SaveSettings(IPrefs*) override { return kOk; }
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }
  int CanHandle(AudioFormat* f) override { return f && f->IsPcm() ? 1 : 0; }
  int32_t RateFormat(AudioFormat* f) override { return f->sampleRate; }
  bool WriteBlocks() override { return blocking; }
  bool Open(IAudioChain*, AudioFormat* f, double seconds) override {
    Record("Open");
    openSeconds = seconds;
    rate = f ? f->sampleRate : 0;
    return true;
  }
  bool Close() override { return Record("Close"); }
  // Only the rate tells formats apart here.
  bool FormatDiffers(AudioFormat* f) override { return !f || f->sampleRate != rate; }
  // A device that cannot take the new format (refuseChange) keeps its own.
  bool ChangeFormat(AudioFormat* f) override {
    Record("ChangeFormat");
    if (refuseChange) return false;
    rate = f->sampleRate;
    return true;
  }
  int32_t GetChannels() override { return 1; }
  int32_t GetSampleRate() override { return kRate; }
  int32_t GetBytesPerSecond() override { return kRate; }
  uint32_t GetBufferSize() override { return kBuffer; }
  bool Play() override { return Record("Play"); }
  bool Pause() override { return Record("Pause"); }
  bool Flush() override {
    std::lock_guard<std::mutex> g(lock);
    position = written;
    calls.push_back("Flush");
    return true;
  }
  // With drainWaits, plays out as a device does: returns once the test has
  // moved the heard position to all that was written, or the stop is set.
  bool Drain(platform::Event* stop) override {
    Record("Drain");
    std::unique_lock<std::mutex> g(lock);
    while (drainWaits && position < written) {
      if (stop && stop->Wait(0)) return false;
      changed.wait_for(g, std::chrono::milliseconds(1));
    }
    return true;
  }
  uint32_t GetFreeSpace() override {
    std::lock_guard<std::mutex> g(lock);
    if (autoplay) position = written;
    ++passes;
    changed.notify_all();
    uint64_t queued = written - position;
    return queued >= kBuffer ? 0 : uint32_t(kBuffer - queued);
  }
  bool SetVolume(double v) override {
    std::lock_guard<std::mutex> g(lock);
    volume = v;
    return true;
  }
  bool SetBalance(double) override { return true; }
  bool Write(const uint8_t*, uint32_t length, AudioPacket*) override {
    std::lock_guard<std::mutex> g(lock);
    written += length;
    changed.notify_all();
    return true;
  }
  int32_t GetRealTimePriority(bool) override { return kPriorityNormal; }

  // Waits until the playback thread has made n more passes.
  void WaitPasses(int n) {
    std::unique_lock<std::mutex> g(lock);
    const uint64_t target = passes + n;
    changed.wait(g, [&] { return passes >= target; });
  }
  // Moves the heard position to `bytes` of device output, as fast as the
  // thread fills the device, then lets the thread see it.
  void PlayTo(uint64_t bytes) {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(lock);
        position = std::min<uint64_t>(bytes, written);
        if (position == bytes) break;
      }
      WaitPasses(2);
    }
    WaitPasses(3);
  }
  bool Record(const char* call) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(call);
    return true;
  }
  int Count(const std::string& call) {
    std::lock_guard<std::mutex> g(lock);
    return int(std::count(calls.begin(), calls.end(), call));
  }
  double Volume() {
    std::lock_guard<std::mutex> g(lock);
    return volume;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  uint64_t written = 0, position = 0, passes = 0;
  bool autoplay = false;
  bool blocking = false;  // what WriteBlocks answers (Write itself never waits)
  bool drainWaits = false;
  std::atomic<bool> refuseChange{false};
  double volume = -1;
  double openSeconds = 0;
  std::atomic<int32_t> rate{0};  // the sample rate opened or changed to
};

// An upstream pin: packets of one second (1000 bytes) of a stream of `seconds`
// seconds; the last carries kPacketLast. A chain seek restarts it.
class FakePin final : public IAudioOutputPin {
 public:
  // What GetPacket answers after the stream's last packet: a code of the
  // pin's own, outside every error set.
  static constexpr int kEndOfStream = -1000;

  int GetName(TString<unsigned short>*) override { return kOk; }
  int GetPacket(AudioPacket** holder) override {
    std::unique_lock<std::mutex> g(lock);
    gate.wait(g, [&] { return open; });
    if (next >= seconds) return kEndOfStream;
    Packet* p = new Packet();
    p->data = p->bytes;
    p->dataSize = kRate;
    p->flags =
        (next == 0 ? kPacketFirst : 0) | (afterSeek ? kPacketAfterSeek : 0) | (next + 1 == seconds ? kPacketLast : 0);
    afterSeek = false;
    p->streamId = streamId;
    p->instanceId = instanceId;
    p->start = next;
    p->length = 1.0;
    // From packet formatChangeAt on, the stream is of twice the rate (the
    // bytes stay one second's worth: only the device's format follows).
    const bool changed = formatChangeAt >= 0 && next >= formatChangeAt;
    p->format = AudioFormat::CreatePcm(changed ? 2 * kRate : kRate, 1, 8, SampleCoding::kUnsigned);
    ++next;
    StorePacket(holder, p);
    return kOk;
  }
  int GetFormats(AudioFormatList* list) override {
    list->Append(AudioFormat::CreatePcm(kRate, 1, 8, SampleCoding::kUnsigned));
    return kOk;
  }
  int SetFormat(AudioFormat*) override { return kOk; }
  int Connect(IAudioInputPin*) override { return kOk; }
  int GetModule(IAudioModule**) override { return kErrNotFound; }

  void SeekTo(int second, uint32_t instance) {
    std::lock_guard<std::mutex> g(lock);
    next = second;
    instanceId = instance;
    afterSeek = true;
  }
  void Open() {
    std::lock_guard<std::mutex> g(lock);
    open = true;
    gate.notify_all();
  }

  std::mutex lock;
  std::condition_variable gate;
  bool open = true;
  int seconds = 1000000;
  int formatChangeAt = -1;  // the first packet of another format; none when negative
  int next = 0;
  uint32_t instanceId = 1;
  uint32_t streamId = 1;
  bool afterSeek = false;

 private:
  struct Packet final : AudioPacket {
    int AddRef() override { return refs.Add(); }
    int Release() override {
      int n = refs.Drop();
      if (n == 0) {
        if (format) format->Release();
        delete this;
      }
      return n;
    }
    uint8_t bytes[kRate] = {};
  };
};

// The merged settings a chain hands its modules: "totaltime", and
// "instanceid" which the pin takes at the chain's next seek.
class FakeMerged final : public FixtureObject<IModuleSettings> {
 public:
  int GetString(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  int GetInt(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int GetDouble(const unsigned short* name, double* out) override {
    if (!NameIs(name, u"totaltime")) return kErrNotFound;
    *out = totalTime;
    return kOk;
  }
  int EnumProperties(PropertyList*) override { return kOk; }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short* name, int32_t value) override {
    if (!NameIs(name, u"instanceid")) return kErrNotFound;
    instanceIds.push_back(value);
    pin->SeekTo(0, uint32_t(value));
    return kOk;
  }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override { return kOk; }
  int SaveSettings(IPrefs*) override { return kOk; }
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }
  double totalTime = 0;
  FakePin* pin = nullptr;
  std::vector<int32_t> instanceIds;
};

// The slots of a chain that does nothing (it answers kErrUnknown when no extension answers); a
// fake takes the slots its test looks at.
class ChainStub : public FixtureObject<IAudioChain, kErrUnknown> {
 public:
  int RegisterCallback(ICallbackSink*, intptr_t) override { return kOk; }
  int UnregisterCallback(ICallbackSink*, intptr_t) override { return kOk; }
  int AddStreamReader(IAudioModule*) override { return kOk; }
  int AddDecoder(IAudioModule*) override { return kOk; }
  int AddFilter(IAudioModule*) override { return kOk; }
  int AddTagFilter(IAudioModule*) override { return kOk; }
  int ClearCandidates() override { return kOk; }
  int SetEndpoint(IAudioModule*) override { return kOk; }
  int Prebuffer(double) override { return kOk; }
  int Play(double) override { return kOk; }
  int Build(const unsigned short*, int32_t) override { return kOk; }
  int Teardown() override { return kOk; }
  int InsertModule(IAudioModule*) override { return kOk; }
  int SetState(int32_t) override { return kOk; }
  int Scan(int32_t) override { return kOk; }
  int Seek(double, int32_t, bool) override { return kOk; }
  int Flush() override { return kOk; }
  int GetNextModule(IAudioModule**) override { return kErrNotFound; }
  int FindVolumeControl(IVolumeControl**) override { return kErrNotFound; }
  int SetStreamIds(uint32_t, uint32_t) override { return kOk; }
};

// A chain that records its seeks and hands out FakeMerged.
class FakeChain final : public ChainStub {
 public:
  int Seek(double time, int32_t, bool) override {
    seeks.push_back(time);
    return kOk;
  }
  IModuleSettings* GetMergedSettings() override { return &merged; }
  FakeMerged merged;
  std::vector<double> seeks;
};

}  // namespace testsupport
