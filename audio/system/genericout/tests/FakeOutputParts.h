// Fakes around a GenericOutput for its tests: a recording device whose heard
// position the test moves, an upstream pin that plays a scripted stream, and a
// chain that records seeks and the merged settings the output reaches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "platform/Event.h"

namespace gotest {

// Mono 8-bit at 1000 Hz: one byte is one millisecond, so byte counts read as times.
constexpr int32_t kRate = 1000;
// At one byte per millisecond this is four seconds of sound, so the device is full after four of
// FakePin's 1000-byte packets.
constexpr uint32_t kBuffer = 4000;

// The device is two byte counters with no clock: Write raises written, and position moves only
// through PlayTo, Flush or autoplay. Their difference is what is queued. The playback thread and
// the test share them under lock.
class FakeDevice final : public IOutputDevice {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }  // lives in the test
  int GetString(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  int GetInt(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int GetDouble(const unsigned short*, double*) override { return kErrNotFound; }
  int EnumProperties(PropertyList*) override { return 0; }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short*, int32_t) override { return kErrNotFound; }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override { return 0; }
  int SaveSettings(IPrefs*) override { return 0; }
  int SendMessage(const unsigned short*, int32_t) override { return 0; }
  int CanHandle(AudioFormat* f) override { return f && f->IsPcm() ? 1 : 0; }
  int32_t RateFormat(AudioFormat* f) override { return f->sampleRate; }
  // Write never waits here, so a full device shows itself to the output only through GetFreeSpace.
  bool WriteBlocks() override { return false; }
  bool Open(IAudioChain*, AudioFormat*, double seconds) override {
    Record("Open");
    openSeconds = seconds;
    return true;
  }
  bool Close() override { return Record("Close"); }
  bool FormatDiffers(AudioFormat*) override { return false; }
  bool ChangeFormat(AudioFormat*) override { return true; }
  int32_t GetChannels() override { return 1; }
  int32_t GetSampleRate() override { return kRate; }
  int32_t GetBytesPerSecond() override { return kRate; }
  uint32_t GetBufferSize() override { return kBuffer; }
  bool Play() override { return Record("Play"); }
  bool Pause() override { return Record("Pause"); }
  // Catching position up with written empties the queue, and the next free space is the whole
  // buffer. written is not reset, so PlayTo targets keep counting across a flush. The call is
  // pushed directly because Record would take the same non-recursive mutex again.
  bool Flush() override {
    std::lock_guard<std::mutex> g(lock);
    position = written;
    calls.push_back("Flush");
    return true;
  }
  bool Drain(platform::Event*) override { return Record("Drain"); }
  // Each call counts as one pass and wakes WaitPasses. With 5000 bytes written and position at
  // 2000, 3000 are queued and 1000 are free.
  uint32_t GetFreeSpace() override {
    std::lock_guard<std::mutex> g(lock);
    // With autoplay on, everything written counts as heard at once, so the answer is always the
    // full 4000.
    if (autoplay) position = written;
    ++passes;
    changed.notify_all();
    uint64_t queued = written - position;
    // Write accepts any length, so the queue can exceed the buffer; the test against kBuffer keeps
    // the subtraction from wrapping.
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
    // The target is relative to the passes made so far. The wait gives up the lock so that
    // GetFreeSpace can count on, and it has no time limit, so the playback thread must be running.
    const uint64_t target = passes + n;
    changed.wait(g, [&] { return passes >= target; });
  }
  // Moves the heard position to `bytes` of device output, as fast as the
  // thread fills the device, then lets the thread see it.
  void PlayTo(uint64_t bytes) {
    // bytes is an absolute count, not a step. For 6000 with 4000 written, position first goes to
    // 4000, the thread finds room and writes more, and the loop ends once written has reached
    // 6000.
    for (;;) {
      {
        // The lock is held for this block only, because WaitPasses takes it itself. The minimum
        // keeps position from passing written, which would wrap the unsigned difference in
        // GetFreeSpace.
        std::lock_guard<std::mutex> g(lock);
        position = std::min<uint64_t>(bytes, written);
        if (position == bytes) break;
      }
      WaitPasses(2);
    }
    // The extra passes let the thread read the final free space and act on it before the test
    // looks at the results.
    WaitPasses(3);
  }
  // The constant true lets the overrides log a call and report success in one expression.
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

  std::atomic<int> refs{0};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  // Guarded by lock; position never exceeds written.
  uint64_t written = 0, position = 0, passes = 0;
  bool autoplay = false;
  double volume = -1;
  double openSeconds = 0;
};

// An upstream pin: packets of one second (1000 bytes) of a stream of `seconds`
// seconds; the last carries kPacketLast. A chain seek restarts it.
class FakePin final : public IAudioOutputPin {
 public:
  int GetName(TString<unsigned short>*) override { return 0; }
  int GetPacket(AudioPacket** holder) override {
    std::unique_lock<std::mutex> g(lock);
    // The wait releases the lock, so a SeekTo made while the gate is shut still decides which
    // packet comes out when it opens.
    gate.wait(g, [&] { return open; });
    // Past the end every call answers this and leaves the holder alone, until SeekTo moves next
    // back.
    if (next >= seconds) return -1000;
    Packet* p = new Packet();
    p->data = p->bytes;
    p->dataSize = kRate;
    // Flags combine: a stream of one second gives a packet that is both first and last, and one
    // fetched after SeekTo(0) is both first and after a seek.
    p->flags =
        (next == 0 ? kPacketFirst : 0) | (afterSeek ? kPacketAfterSeek : 0) | (next + 1 == seconds ? kPacketLast : 0);
    afterSeek = false;
    p->streamId = 1;
    p->instanceId = instanceId;
    // Packets last one second each, so the index is also the start time in seconds.
    p->start = next;
    p->length = 1.0;
    p->format = AudioFormat::CreatePcm(kRate, 1, 8, false, false);
    ++next;
    StorePacket(holder, p);
    return 0;
  }
  int GetFormats(AudioFormatList* list) override {
    list->Append(AudioFormat::CreatePcm(kRate, 1, 8, false, false));
    return 0;
  }
  int SetFormat(AudioFormat*) override { return 0; }
  int Connect(IAudioInputPin*) override { return 0; }
  int GetModule(IAudioModule**) override { return kErrNotFound; }

  // Position, instance and flag change under one lock, so GetPacket never mixes old and new. A
  // closed gate stays closed.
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
  // More than eleven days of sound, so the stream has no practical end unless a test sets a
  // shorter one.
  int seconds = 1000000;
  int next = 0;
  uint32_t instanceId = 1;
  bool afterSeek = false;

 private:
  struct Packet final : AudioPacket {
    int AddRef() override { return ++refs; }
    int Release() override {
      // The count is copied first because the member is gone after the delete.
      int n = --refs;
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
class FakeMerged final : public IModuleSettings {
 public:
  int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int GetString(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  int GetInt(const unsigned short*, int32_t*) override { return kErrNotFound; }
  int GetDouble(const unsigned short* name, double* out) override {
    if (!NameIs(name, u"totaltime")) return kErrNotFound;
    *out = totalTime;
    return 0;
  }
  int EnumProperties(PropertyList*) override { return 0; }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short* name, int32_t value) override {
    if (!NameIs(name, u"instanceid")) return kErrNotFound;
    instanceIds.push_back(value);
    // The rewind happens within this call: the next packet starts at 0 with the new id. pin must
    // be set beforehand.
    pin->SeekTo(0, uint32_t(value));
    return 0;
  }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override { return 0; }
  int SaveSettings(IPrefs*) override { return 0; }
  int SendMessage(const unsigned short*, int32_t) override { return 0; }
  double totalTime = 0;
  FakePin* pin = nullptr;
  std::vector<int32_t> instanceIds;
};

class FakeChain final : public IAudioChain {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknown;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int RegisterCallback(ICallbackSink*, intptr_t) override { return 0; }
  int UnregisterCallback(ICallbackSink*, intptr_t) override { return 0; }
  int AddStreamReader(IAudioModule*) override { return 0; }
  int AddDecoder(IAudioModule*) override { return 0; }
  int AddFilter(IAudioModule*) override { return 0; }
  int AddTagFilter(IAudioModule*) override { return 0; }
  int ClearCandidates() override { return 0; }
  int SetEndpoint(IAudioModule*) override { return 0; }
  int Prebuffer(double) override { return 0; }
  int Play(double) override { return 0; }
  int Build(const unsigned short*, int32_t) override { return 0; }
  int Teardown() override { return 0; }
  int InsertModule(IAudioModule*) override { return 0; }
  int SetState(int32_t) override { return 0; }
  int Scan(int32_t) override { return 0; }
  // Only the time is recorded; the pin does not move.
  int Seek(double time, int32_t, bool) override {
    seeks.push_back(time);
    return 0;
  }
  int Flush() override { return 0; }
  int GetNextModule(IAudioModule**) override { return kErrNotFound; }
  int FindVolumeControl(IVolumeControl**) override { return kErrNotFound; }
  int SetStreamIds(uint32_t, uint32_t) override { return 0; }
  IModuleSettings* GetMergedSettings() override { return &merged; }
  FakeMerged merged;
  std::vector<double> seeks;
};

// Records the codes it is told, in order.
class CodeListener final : public ICallbackSink {
 public:
  int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int Notify(IAudioChain*, int32_t code, intptr_t context, int32_t) override {
    std::lock_guard<std::mutex> g(lock);
    codes.push_back(code);
    // Contexts are kept for timed events alone, so their indexes follow those events and not the
    // entries of codes.
    if (code == kNotifyTimedEvent) contexts.push_back(context);
    changed.notify_all();
    return 0;
  }
  // Returns at once when the code is already recorded, so waiting for a further occurrence needs a
  // Clear first. There is no time limit.
  void WaitFor(int32_t code) {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
  }
  int Count(int32_t code) {
    std::lock_guard<std::mutex> g(lock);
    return int(std::count(codes.begin(), codes.end(), code));
  }
  // Answers a copy, which the test can examine while notifications still arrive.
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> g(lock);
    return codes;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    codes.clear();
    contexts.clear();
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int32_t> codes;
  std::vector<intptr_t> contexts;
};

}  // namespace gotest
