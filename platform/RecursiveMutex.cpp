#include "platform/RecursiveMutex.h"

namespace platform {

void RecursiveMutex::Enter() { mutex_.lock(); }

bool RecursiveMutex::TryEnter() { return mutex_.try_lock(); }

void RecursiveMutex::Leave() { mutex_.unlock(); }

}  // namespace platform
