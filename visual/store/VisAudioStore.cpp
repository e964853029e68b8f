/*
 * Keeps recent audio per instance ID as signed 8-bit chunks, addressed by byte positions in the
 * source stream, and cuts 512-frame blocks out of it. SetFormat makes the entry and anchors its
 * write position; Append reduces a packet into a chunk there and ignores an ID without an entry;
 * Prune drops chunks from the front. Reads turn byte positions into frame offsets with the entry's
 * layout and find their chunk by binary search, which relies on increasing starts. ReadBlock and
 * HasBlock both decide through LocateBlock. Public methods take the lock themselves, while the
 * private helpers expect it held.
 */
#include "visual/store/VisAudioStore.h"

#include <algorithm>
#include <cstring>

#include "visual/store/Spectrum.h"

namespace visual {

namespace {

// Spare chunk storage kept per entry: a second of audio in packets of a few thousand frames is
// some twenty chunks, and the playback thread prunes about as many as it appends.
constexpr size_t kSpareChunks = 32;

}  // namespace

// Use the result only while the lock is held, since RemoveInstance destroys the entry. Growth of
// m_entries moves just the pointers, so an entry keeps its address while others are added.
VisAudioStore::Entry* VisAudioStore::Find(uint32_t id) {
  for (const std::unique_ptr<Entry>& e : m_entries)
    if (e->id == id) return e.get();
  return nullptr;
}

void VisAudioStore::SetFormat(uint32_t id, int32_t channels, int32_t sampleRate, int32_t bitsPerSample, bool isFloat,
                              uint64_t position) {
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry) {
    m_entries.push_back(std::make_unique<Entry>());
    entry = m_entries.back().get();
    entry->id = id;
  }
  entry->layout = {channels, bitsPerSample, isFloat};
  entry->sampleRate = sampleRate;
  // Zero means go on where the last append ended; a fresh entry starts at 0 in any case.
  if (position != 0) entry->writePosition = position;
}

void VisAudioStore::Append(uint32_t id, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry) return;
  const uint64_t start = entry->writePosition;
  // The position counts source bytes, whatever of them is kept.
  entry->writePosition += bytes;
  // A packet that cannot be reduced leaves a gap, but the chunks after it still get their true
  // positions. Readable also rules out a frame size of zero for the division below.
  if (!entry->layout.Readable() || !data) return;
  // A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 2 frames, while the
  // position moves on by 10.
  const uint32_t frames = bytes / uint32_t(entry->layout.FrameBytes());
  if (frames == 0) return;
  const int32_t kept = entry->layout.KeptChannels();
  Chunk chunk{start, frames, {}};
  // A reused vector brings its capacity along, so the resize below allocates only when this packet
  // needs more than that.
  if (!entry->spare.empty()) {
    chunk.samples = std::move(entry->spare.back());
    entry->spare.pop_back();
  }
  chunk.samples.resize(size_t(frames) * size_t(kept));
  ReduceSamples(static_cast<const uint8_t*>(data), frames, entry->layout, chunk.samples.data(),
                kept == 2 ? chunk.samples.data() + frames : nullptr);
  entry->chunks.push_back(std::move(chunk));
}

void VisAudioStore::Prune(uint32_t id, uint64_t position) {
  if (position == 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry) return;
  // Whole chunks go, judged by their start alone: position 4001 drops a chunk at 4000 even if its
  // frames run on to 4400. A chunk that starts exactly at the position stays.
  while (!entry->chunks.empty() && entry->chunks.front().start < position) {
    if (entry->spare.size() < kSpareChunks) entry->spare.push_back(std::move(entry->chunks.front().samples));
    entry->chunks.pop_front();
  }
}

void VisAudioStore::RemoveInstance(uint32_t id) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.erase(
      std::remove_if(m_entries.begin(), m_entries.end(), [id](const std::unique_ptr<Entry>& e) { return e->id == id; }),
      m_entries.end());
}

bool VisAudioStore::GetFormat(uint32_t id, int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample,
                              bool* isFloat) {
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry) return false;
  if (channels) *channels = entry->layout.channels;
  if (sampleRate) *sampleRate = entry->sampleRate;
  if (bitsPerSample) *bitsPerSample = entry->layout.bitsPerSample;
  if (isFloat) *isFloat = entry->layout.isFloat;
  return true;
}

bool VisAudioStore::GetRange(uint32_t id, uint64_t* first, uint64_t* last) {
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry || entry->chunks.empty()) return false;
  if (first) *first = entry->chunks.front().start;
  // The start of the newest chunk, not the end of its audio.
  if (last) *last = entry->chunks.back().start;
  return true;
}

int32_t VisAudioStore::ReadSamples(uint32_t id, uint32_t channel, uint64_t position, uint32_t count, int8_t* buffer) {
  if (!buffer) return VIS_SAMPLES_NO_BUFFER;
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  if (!entry) return VIS_SAMPLES_NO_ENTRY;
  // Compared in 64 bits, because a channel of 2^31 or more would turn negative as int32_t and slip
  // through the next test.
  if (int64_t(channel) >= entry->layout.channels) return VIS_SAMPLES_BAD_CHANNEL;
  // A third channel and beyond is not kept.
  if (int32_t(channel) >= entry->layout.KeptChannels()) return VIS_SAMPLES_BAD_CHANNEL;
  const std::deque<Chunk>& chunks = entry->chunks;
  // The last chunk that starts at or before the position.
  auto after =
      std::upper_bound(chunks.begin(), chunks.end(), position, [](uint64_t p, const Chunk& c) { return p < c.start; });
  if (after == chunks.begin()) return VIS_SAMPLES_NOT_STORED;
  const uint64_t frameBytes = uint64_t(entry->layout.FrameBytes());
  uint32_t copied = 0;
  for (auto c = after - 1; c != chunks.end() && copied < count; ++c) {
    // Rounds down to the frame that contains the position: 4398 in a chunk at 4000 with 4-byte
    // frames gives 398 / 4 = 99. Chunks after the first are read from their beginning.
    const uint64_t offset = position > c->start ? (position - c->start) / frameBytes : 0;
    if (offset >= c->frames) continue;  // the position lies past this chunk's frames
    const uint32_t n = std::min<uint32_t>(c->frames - uint32_t(offset), count - copied);
    std::memcpy(buffer + copied, c->Channel(int32_t(channel)) + offset, n);
    copied += n;
  }
  // When the audio ends early, the samples found so far are already in the buffer.
  return copied == count ? VIS_SAMPLES_OK : VIS_SAMPLES_ENDED;
}

// With 16-bit stereo a block is 512 x 4 = 2048 bytes. For heard = 2052 it starts at 4, and last =
// 0 lies before that, so it is new; heard = 2048 gives start 0 and is refused.
bool VisAudioStore::LocateBlock(const Entry& entry, uint64_t last, uint64_t heard, BlockSpan* span) const {
  const uint64_t frameBytes = entry.layout.Readable() ? uint64_t(entry.layout.FrameBytes()) : 0;
  if (frameBytes == 0 || entry.sampleRate <= 0) return false;
  const std::deque<Chunk>& chunks = entry.chunks;
  // The audio up to heard is complete once a chunk starts at or after it.
  auto end =
      std::lower_bound(chunks.begin(), chunks.end(), heard, [](const Chunk& c, uint64_t p) { return c.start < p; });
  if (end == chunks.end()) return false;
  const uint64_t blockBytes = uint64_t(kSpectrumInput) * frameBytes;
  // Must come before the subtraction, which would wrap around in unsigned arithmetic.
  if (heard < blockBytes) return false;  // fewer than 512 frames into the stream
  const uint64_t start = heard - blockBytes;
  if (last >= start) return false;  // at most 512 frames heard since the last read
  // The last chunk before end that starts at or before the block.
  auto from = std::upper_bound(chunks.begin(), end, start, [](uint64_t p, const Chunk& c) { return p < c.start; });
  // The block begins before the oldest chunk, for instance after a prune.
  if (from == chunks.begin()) return false;
  span->start = start;
  span->from = size_t(from - chunks.begin()) - 1;
  span->end = size_t(end - chunks.begin());
  return true;
}

void VisAudioStore::CopyBlock(const Entry& entry, const BlockSpan& span, VisData* block) const {
  const uint64_t frameBytes = uint64_t(entry.layout.FrameBytes());
  const int32_t kept = entry.layout.KeptChannels();
  // Rounded down: start 2404 in 16-bit stereo at 44100 Hz is 2404000 / 176400 = 13 ms. LocateBlock
  // has already ruled out a zero divisor.
  const uint64_t millis = span.start * 1000u / (frameBytes * uint64_t(entry.sampleRate));
  block->time = uint32_t(millis);
  // Frame by frame from the block's start on, through the chunks before the one at heard; what the
  // stored audio does not cover stays zero.
  uint32_t filled = 0;
  for (size_t i = span.from; i < span.end && filled < VIS_BLOCK_FRAMES; ++i) {
    const Chunk& c = entry.chunks[i];
    const uint64_t offset = span.start > c.start ? (span.start - c.start) / frameBytes : 0;
    if (offset >= c.frames) continue;
    const uint32_t n = std::min<uint32_t>(c.frames - uint32_t(offset), VIS_BLOCK_FRAMES - filled);
    for (int32_t ch = 0; ch < kept; ++ch) std::memcpy(block->waveform[ch] + filled, c.Channel(ch) + offset, n);
    filled += n;
  }
  if (kept == 1) std::memcpy(block->waveform[1], block->waveform[0], VIS_BLOCK_FRAMES);
}

int32_t VisAudioStore::ReadBlock(uint32_t id, uint64_t last, uint64_t heard, uint32_t flags, VisData* block) {
  if (!block) return 0;
  bool mono = false;
  {
    // Locating and copying share one lock, so no prune can shift the chunk indexes in the span
    // between them.
    std::lock_guard<std::mutex> guard(m_lock);
    Entry* entry = Find(id);
    BlockSpan span{};
    if (!entry || !LocateBlock(*entry, last, heard, &span)) return 0;
    // The caller's memory is first written here, so a read that answers 0 leaves it as it was. The
    // zeros also remain as the spectrum when none is asked for.
    std::memset(block, 0, sizeof *block);
    CopyBlock(*entry, span, block);
    mono = entry->layout.KeptChannels() == 1;
  }
  if (flags & VIS_FLAG_SPECTRUM) {
    SpectrumBytes(block->waveform[0], block->spectrum[0]);
    if (mono)
      std::memcpy(block->spectrum[1], block->spectrum[0], VIS_SPECTRUM_BINS);
    else
      SpectrumBytes(block->waveform[1], block->spectrum[1]);
  }
  return 1;
}

// The answer holds for this moment only: the lock is released on return, and a prune or removal
// may come before the ReadBlock that follows.
bool VisAudioStore::HasBlock(uint32_t id, uint64_t last, uint64_t heard) {
  std::lock_guard<std::mutex> guard(m_lock);
  Entry* entry = Find(id);
  BlockSpan span{};
  return entry && LocateBlock(*entry, last, heard, &span);
}

}  // namespace visual
