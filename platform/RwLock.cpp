/*
 * Three counts under one mutex decide who may enter; the mutex is held only while they change, not
 * while a caller holds the lock.
 */
#include "platform/RwLock.h"

namespace platform {

void RwLock::LockRead() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_readersCv.wait(lock, [&] { return !m_writer && m_waitingWriters == 0; });
  ++m_readers;
}

void RwLock::UnlockRead() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the last reader out can make a writer's wait condition true.
  if (--m_readers == 0 && m_waitingWriters > 0) m_writersCv.notify_one();
}

void RwLock::LockWrite() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Counted before waiting, so readers arriving from now on queue behind this writer.
  ++m_waitingWriters;
  m_writersCv.wait(lock, [&] { return !m_writer && m_readers == 0; });
  --m_waitingWriters;
  m_writer = true;
}

void RwLock::UnlockWrite() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writer = false;
  // Writers waiting go first; readers only when none waits.
  if (m_waitingWriters > 0) {
    m_writersCv.notify_one();
  } else {
    m_readersCv.notify_all();
  }
}

}  // namespace platform
