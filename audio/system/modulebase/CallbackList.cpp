#include "audio/system/modulebase/CallbackList.h"

#include "framework/foundation/BasicErrors.h"

namespace {

// The position of the entry with this sink and context, -1 when none.
template <typename Entry>
int FindPair(const TArray<Entry>& items, ICallbackSink* sink, intptr_t context) {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i].sink == sink && items[i].context == context) return i;
  return -1;
}

template <typename Entry>
int RemovePair(TArray<Entry>& items, ICallbackSink* sink, intptr_t context) {
  int i = FindPair(items, sink, context);
  if (i < 0) return kErrNotFound;
  items.RemoveAt(i);
  return kOk;
}

}  // namespace

int CallbackList::Register(ICallbackSink* sink, intptr_t context) {
  if (!sink) return kErrInvalidParameter;
  if (FindPair(m_items, sink, context) >= 0) return kErrAlreadyExists;
  return m_items.Append({sink, context}) ? kOk : kErrOutOfMemory;
}

int CallbackList::Unregister(ICallbackSink* sink, intptr_t context) { return RemovePair(m_items, sink, context); }

int TimedEventList::Add(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  if (!sink) return kErrInvalidParameter;
  if (FindPair(m_items, sink, context) >= 0) return kErrAlreadyExists;
  return m_items.Append({sink, instanceId, time, context}) ? kOk : kErrOutOfMemory;
}

int TimedEventList::Remove(ICallbackSink* sink, intptr_t context) { return RemovePair(m_items, sink, context); }
