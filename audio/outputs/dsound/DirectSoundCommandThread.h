// DirectSoundCommandThread: the one thread of the process on which the
// DirectSound devices create their looping buffers and start them playing.
// A caller hands the thread a command record and blocks until the thread has
// carried it out; the caller's wake-up event comes from an EventPool that
// makes auto-reset events four at a time and keeps at most one idle block.
//
// The library makes the object at its first attach and destroys it at its
// last detach (DirectSoundLibrary.h); a thread that cannot be started makes
// no object, so the attach fails and no caller ever waits for a thread that
// is not there.
//
// Threading: any number of threads may run commands at once; the queue lock
// serialises the queue, the pool has its own lock. Commands run one at a
// time in the order they were queued. Destroy must not run while a command
// is being run.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Event.h"
#include "platform/LoopAudioOut.h"
#include "platform/Thread.h"

// Auto-reset events handed out and taken back, made in blocks of four; a
// block none of whose events is in use is kept as the spare, a second such
// block is freed.
class EventPool {
 public:
  struct Block;
  struct Slot {
    platform::Event event{platform::EventReset::Auto};
    Block* block = nullptr;
  };
  struct Block {
    int uses = 0;
    int index = 0;
    Slot slots[4];
  };

  EventPool() = default;
  ~EventPool();  // frees the spare block; blocks still in use are left to their users
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  Slot* Take();  // null when memory ran out
  void GiveBack(Slot* slot);

  int BlockCount() const;
  int FreeCount() const;

 private:
  bool AddBlock();
  void RemoveBlock(Block* block);

  mutable std::mutex m_lock;
  Block* m_spare = nullptr;
  std::vector<Slot*> m_free;
  std::vector<Block*> m_blocks;
};

// One request, on the caller's stack.
struct DirectSoundCommand {
  enum Kind : int32_t { kPlayLooping = 0, kCreateBuffer = 2 };
  Kind kind = kPlayLooping;
  platform::LoopAudioDevice* buffer = nullptr;  // the buffer to start, or the one to create
  // kCreateBuffer: where and how.
  int device = 0;
  platform::PcmFormat format;
  uint32_t bytes = 0;
  // Filled by the thread: whether the call succeeded (a create's platform
  // answer in createResult) and the thread it ran on.
  bool ok = false;
  platform::AudioOpenResult createResult = platform::AudioOpenResult::Failed;
  uint32_t ranOnThread = 0;
  EventPool::Slot* slot = nullptr;
};

class DirectSoundCommandThread {
 public:
  using ThreadStarter = std::unique_ptr<platform::Thread> (*)(platform::ThreadProc proc, void* arg);
  // The thread object with its thread started at normal priority; null when
  // the thread could not be started (or memory ran out). The starter is a
  // seam for tests (null: the platform's thread start).
  static std::unique_ptr<DirectSoundCommandThread> Create(ThreadStarter starter = nullptr);
  // Stops the thread after its current wait and joins it (not from the thread itself).
  ~DirectSoundCommandThread();

  // Queues the command and waits until the thread has run it; answers its ok.
  bool Run(DirectSoundCommand* command);
  uint32_t ThreadId() const { return m_thread ? m_thread->Id() : 0; }
  EventPool& Pool() { return m_pool; }

 private:
  DirectSoundCommandThread() = default;
  static unsigned Main(void* self);
  unsigned Loop();
  static void Execute(DirectSoundCommand* command);

  EventPool m_pool;
  std::mutex m_queueLock;
  std::mutex m_poolLock;
  std::vector<DirectSoundCommand*> m_queue;
  platform::Event m_wake{platform::EventReset::Auto};
  bool m_stop = false;  // under m_queueLock
  std::unique_ptr<platform::Thread> m_thread;
};
