/*
 * Keeps a per-thread pointer in a pthread key; the constructor records whether the key exists, and
 * the other methods test that before using it.
 */
#include "platform/ThreadSlot.h"

#include <pthread.h>

namespace platform {

ThreadSlot::ThreadSlot(void (*onThreadEnd)(void* value)) : m_key(0), m_valid(false) {
  pthread_key_t key;
  if (pthread_key_create(&key, onThreadEnd) == 0) {
    m_key = key;
    m_valid = true;
  }
}

ThreadSlot::~ThreadSlot() {
  if (m_valid) pthread_key_delete(m_key);
}

// Null means either that this thread stored nothing or that no key exists.
void* ThreadSlot::Get() const { return m_valid ? pthread_getspecific(m_key) : nullptr; }

bool ThreadSlot::Set(void* value) { return m_valid && pthread_setspecific(m_key, value) == 0; }

}  // namespace platform
