/*
 * Carries out commands for other threads one after another and blocks each caller until its own is
 * done. Run takes an event slot from the pool, queues the command, sets m_wake and waits on the
 * slot's event. Loop, on the worker thread, pops the command, lets Execute fill in its results and
 * sets that event. The pool counts uses per block, which decides when a block becomes the spare or
 * is freed.
 */
#include "audio/outputs/dsound/DirectSoundCommandThread.h"

#include <algorithm>
#include <new>

// EventPool ----------------------------------------------------------------------

EventPool::~EventPool() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_spare) RemoveBlock(m_spare);
  m_spare = nullptr;
}

bool EventPool::AddBlock() {
  Block* block = new (std::nothrow) Block;
  if (!block) return false;
  block->index = static_cast<int>(m_blocks.size());
  try {
    m_blocks.push_back(block);
    for (Slot& slot : block->slots) {
      slot.block = block;
      m_free.push_back(&slot);
    }
  } catch (const std::bad_alloc&) {
    // The failure may come with the block half listed, so RemoveBlock takes out whatever entries
    // were already added before it deletes the block.
    RemoveBlock(block);
    return false;
  }
  return true;
}

void EventPool::RemoveBlock(Block* block) {
  m_free.erase(std::remove_if(m_free.begin(), m_free.end(), [&](Slot* s) { return s->block == block; }), m_free.end());
  auto at = std::find(m_blocks.begin(), m_blocks.end(), block);
  if (at != m_blocks.end()) {
    // index is the block's place in m_blocks: when block 1 of 0, 1, 2 goes, the former block 2
    // becomes 1.
    for (auto later = m_blocks.erase(at); later != m_blocks.end(); ++later) --(*later)->index;
  }
  delete block;
}

EventPool::Slot* EventPool::Take() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_free.empty() && !AddBlock()) return nullptr;
  Slot* slot = m_free.back();
  m_free.pop_back();
  // A block in use again must stop being the spare, or GiveBack could free it while one of its
  // events is being waited on.
  if (++slot->block->uses && slot->block == m_spare) m_spare = nullptr;
  return slot;
}

void EventPool::GiveBack(Slot* slot) {
  if (!slot) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_free.push_back(slot);  // room for it was made when its block was added
  Block* block = slot->block;
  if (--block->uses == 0) {
    if (m_spare && m_spare != block) RemoveBlock(m_spare);
    m_spare = block;
  }
}

int EventPool::BlockCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_blocks.size());
}

int EventPool::FreeCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_free.size());
}

// The thread ---------------------------------------------------------------------

namespace {

std::unique_ptr<platform::Thread> StartNormal(platform::ThreadProc proc, void* arg) {
  return platform::Thread::Start(proc, arg, platform::ThreadPriority::Normal);
}

}  // namespace

std::unique_ptr<DirectSoundCommandThread> DirectSoundCommandThread::Create(ThreadStarter starter) {
  std::unique_ptr<DirectSoundCommandThread> self(new (std::nothrow) DirectSoundCommandThread);
  if (!self) return nullptr;
  // The new thread may enter Loop before m_thread is assigned, so Loop must not read m_thread.
  self->m_thread = (starter ? starter : &StartNormal)(&DirectSoundCommandThread::Main, self.get());
  if (!self->m_thread) return nullptr;
  return self;
}

DirectSoundCommandThread::~DirectSoundCommandThread() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_stop = true;
  }
  // m_stop is set before the wake, so a waiting thread empties the queue and then finds it at the
  // top of Loop.
  m_wake.Set();
  if (m_thread && m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
}

unsigned DirectSoundCommandThread::Main(void* self) { return static_cast<DirectSoundCommandThread*>(self)->Loop(); }

unsigned DirectSoundCommandThread::Loop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_queueLock);
      if (m_stop) return 0;
    }
    m_wake.Wait(platform::kInfinite);
    std::unique_lock<std::mutex> lock(m_queueLock);
    // m_wake is auto-reset, so several Sets before one wait count as one; the queue is therefore
    // emptied on each wake. The lock is dropped around Execute so that callers can queue more
    // meanwhile.
    while (!m_queue.empty()) {
      DirectSoundCommand* command = m_queue.front();
      m_queue.erase(m_queue.begin());
      lock.unlock();
      Execute(command);
      // This must be the last touch of the command: it lies on the caller's stack and may be gone
      // once Run wakes.
      command->slot->event.Set();
      lock.lock();
    }
  }
}

void DirectSoundCommandThread::Execute(DirectSoundCommand* command) {
  command->ranOnThread = platform::CurrentThreadId();
  switch (command->kind) {
    case DirectSoundCommand::kPlayLooping:
      command->ok = command->buffer && command->buffer->Play();
      break;
    case DirectSoundCommand::kCreateBuffer:
      command->createResult = command->buffer
                                  ? command->buffer->Create(command->device, command->format, command->bytes)
                                  : platform::AudioOpenResult::Failed;
      command->ok = command->createResult == platform::AudioOpenResult::Ok;
      break;
  }
}

bool DirectSoundCommandThread::Run(DirectSoundCommand* command) {
  {
    std::lock_guard<std::mutex> queue(m_queueLock);
    {
      std::lock_guard<std::mutex> pool(m_poolLock);
      command->slot = m_pool.Take();
    }
    // Without an event the command is never queued, and the caller gets the same false as for a
    // command that failed.
    if (!command->slot) return false;
    try {
      m_queue.push_back(command);
    } catch (const std::bad_alloc&) {
      std::lock_guard<std::mutex> pool(m_poolLock);
      m_pool.GiveBack(command->slot);
      return false;
    }
  }
  m_wake.Set();
  command->slot->event.Wait(platform::kInfinite);
  {
    std::lock_guard<std::mutex> pool(m_poolLock);
    m_pool.GiveBack(command->slot);
    command->slot = nullptr;
  }
  return command->ok;
}
