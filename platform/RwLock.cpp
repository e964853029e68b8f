#include "platform/RwLock.h"

namespace platform {

void RwLock::LockRead() {
  std::unique_lock<std::mutex> lock(mutex_);
  readersCv_.wait(lock, [&] { return !writer_ && waitingWriters_ == 0; });
  ++readers_;
}

void RwLock::UnlockRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--readers_ == 0 && waitingWriters_ > 0) writersCv_.notify_one();
}

void RwLock::LockWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waitingWriters_;
  writersCv_.wait(lock, [&] { return !writer_ && readers_ == 0; });
  --waitingWriters_;
  writer_ = true;
}

void RwLock::UnlockWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  writer_ = false;
  // Writers waiting go first; readers only when none waits.
  if (waitingWriters_ > 0) {
    writersCv_.notify_one();
  } else {
    readersCv_.notify_all();
  }
}

}  // namespace platform
