/*
 * Forwards to std::recursive_mutex, which tracks the owner and its entry count.
 */
#include "platform/RecursiveMutex.h"

namespace platform {

void RecursiveMutex::Enter() { m_mutex.lock(); }

bool RecursiveMutex::TryEnter() { return m_mutex.try_lock(); }

void RecursiveMutex::Leave() { m_mutex.unlock(); }

}  // namespace platform
