// IVisAudioStore: the audio being heard, as the visuals read it: per stream instance (the packets'
// instance ID) a run of chunks of signed 8-bit samples (one or two channels), each at the byte
// position of the stream where its packet was written to the endpoint. The visual audio tap
// (IVisualFilter.h) writes it; renderers read one block per frame (the 512 frames that end at the
// position heard, with their spectrum when asked); plug-ins read samples through their host.
//
// Positions are 64-bit byte counts of the source format, the count the endpoint reports as
// "throughbytes" and "heardbytes".
//
// Threading: any thread may call any operation; the store's lock is held for each.
//
// Ownership: one store per visual handler, counted; IVisualHandler::GetAudioStore hands it out
// uncounted. Data passed in is copied.
//
// Answers: QueryInterface -15 for every identifier. ReadSamples answers the VIS_SAMPLES_ codes of
// ZvpPlugin.h.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "visual/ZvpPlugin.h"

class IVisAudioStore : public IQorObject {
 public:
  // 3: makes the instance's entry when it has none and sets its format (a later SetFormat replaces
  // it); a position other than 0 becomes the position of the next chunk.
  virtual void SetFormat(uint32_t id, int32_t channels, int32_t sampleRate, int32_t bitsPerSample, bool isFloat,
                         uint64_t position) = 0;
  // 4: one chunk of bytes of PCM in the entry's format at its next position, which then moves on by
  // bytes; nothing for an instance without an entry.
  virtual void Append(uint32_t id, const void* data, uint32_t bytes) = 0;
  // 5: drops every chunk that starts before position; nothing for position 0.
  virtual void Prune(uint32_t id, uint64_t position) = 0;
  virtual void RemoveInstance(uint32_t id) = 0;  // 6: the entry and all its chunks
  // 7, 8: false for an instance without an entry (GetRange: or without chunks); first and last are
  // the start positions of the first and the last chunk.
  virtual bool GetFormat(uint32_t id, int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample,
                         bool* isFloat) = 0;
  virtual bool GetRange(uint32_t id, uint64_t* first, uint64_t* last) = 0;
  // 9: count samples of one channel (0 first) from the frame at position on, across chunks.
  virtual int32_t ReadSamples(uint32_t id, uint32_t channel, uint64_t position, uint32_t count, int8_t* buffer) = 0;
  // 10: 1 and a new block when more than 512 frames were heard since `last` (the position of the
  // previous read) and the 512 frames that end at `heard` are stored; else 0, block untouched.
  // flags as VisModuleRecord.flags: with VIS_FLAG_SPECTRUM the spectrum parts are filled, else zero.
  virtual int32_t ReadBlock(uint32_t id, uint64_t last, uint64_t heard, uint32_t flags, VisData* block) = 0;
  // 11: whether ReadBlock would answer 1.
  virtual bool HasBlock(uint32_t id, uint64_t last, uint64_t heard) = 0;

 protected:
  ~IVisAudioStore() = default;
};
