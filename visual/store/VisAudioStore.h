// VisAudioStore: the handler's store of the audio being heard (IVisAudioStore.h), per instance a
// run of chunks in position order, found by binary search on their start positions.
//
// Threading: one lock guards the entries and their chunks; a block's spectrum is computed after it
// is released, so the playback thread's appends wait at most for a copy of 512 frames.
//
// Memory: a chunk's storage is kept for the next append when it is pruned (the appending thread is
// the playback thread, which should not wait for the allocator), up to a few per entry.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "visual/IVisAudioStore.h"
#include "visual/store/SampleReduction.h"

namespace visual {

class VisAudioStore final : public QorObject<VisAudioStore, IVisAudioStore> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  void SetFormat(uint32_t id, int32_t channels, int32_t sampleRate, int32_t bitsPerSample, bool isFloat,
                 uint64_t position) override;
  void Append(uint32_t id, const void* data, uint32_t bytes) override;
  void Prune(uint32_t id, uint64_t position) override;
  void RemoveInstance(uint32_t id) override;
  bool GetFormat(uint32_t id, int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample, bool* isFloat) override;
  bool GetRange(uint32_t id, uint64_t* first, uint64_t* last) override;
  int32_t ReadSamples(uint32_t id, uint32_t channel, uint64_t position, uint32_t count, int8_t* buffer) override;
  int32_t ReadBlock(uint32_t id, uint64_t last, uint64_t heard, uint32_t flags, VisData* block) override;
  bool HasBlock(uint32_t id, uint64_t last, uint64_t heard) override;

 private:
  // A packet's samples: frames of channel 1, then (two channels kept) frames of channel 2.
  struct Chunk {
    uint64_t start;
    uint32_t frames;
    std::vector<int8_t> samples;
    const int8_t* Channel(int32_t index) const { return samples.data() + size_t(index) * frames; }
  };
  struct Entry {
    uint32_t id;
    uint64_t writePosition = 0;
    int32_t sampleRate = 0;
    PcmLayout layout{0, 0, false};
    std::deque<Chunk> chunks;                // start positions increase
    std::vector<std::vector<int8_t>> spare;  // storage of pruned chunks
  };
  // Where the block of a read lies: the chunk the copy starts in and the first chunk at or after
  // the position heard, which it stops before.
  struct BlockSpan {
    uint64_t start;
    size_t from;
    size_t end;
  };

  Entry* Find(uint32_t id);
  // With the lock held: whether the block that ends at heard is new and stored.
  bool LocateBlock(const Entry& entry, uint64_t last, uint64_t heard, BlockSpan* span) const;
  // With the lock held: the waveform parts from the span.
  void CopyBlock(const Entry& entry, const BlockSpan& span, VisData* block) const;

  std::mutex m_lock;
  std::vector<std::unique_ptr<Entry>> m_entries;
};

}  // namespace visual
