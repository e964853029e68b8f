// TArray: the growable array used throughout the system, with its string, pair
// and byte forms.
//
// Threading: an array has no lock; its owner serialises access.
//
// Layout: the operation table (Realloc and the deleting destructor, i.e. the
// virtual table), the items pointer, the count and the capacity (both signed
// 32-bit). Storage is grown through the array's own Realloc, so an array made
// in one library grows with that library's allocator wherever it is used.
//
// Elements are moved bitwise when the storage is reallocated, so T must be
// trivially relocatable: plain records, pointers, TString (a single pointer)
// and records of those. Elements with destructors are destroyed when removed,
// from the last to the first when the array is cleared or destroyed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"

// What TArray::SetCount does with the elements it drops and those it adds.
enum class ArrayDropped { kDestroyed, kCutOff };
enum class ArrayAdded { kZeroed, kLeft };

template <typename T, int GrowBy = 10>
class TArray {
 public:
  // What Find answers when no element is equal.
  static constexpr int kNoIndex = -1;

  TArray() : m_items(nullptr), m_count(0), m_capacity(0) {}
  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;
  TArray(TArray&& other) noexcept : m_items(other.m_items), m_count(other.m_count), m_capacity(other.m_capacity) {
    other.m_items = nullptr;
    other.m_count = other.m_capacity = 0;
  }
  // Size 0 frees the storage and answers null.
  virtual void* Realloc(void* p, size_t bytes) {
    if (bytes == 0) {
      std::free(p);
      return nullptr;
    }
    return std::realloc(p, bytes);
  }
  virtual ~TArray() {
    DestroyRange(0, m_count);
    if (m_items) std::free(m_items);
  }

  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  T* Items() { return m_items; }
  const T* Items() const { return m_items; }
  T& operator[](int i) { return m_items[i]; }
  const T& operator[](int i) const { return m_items[i]; }
  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

  // Room for GrowBy more elements. False when memory ran out: the array and
  // its elements are then exactly as they were.
  bool Grow() { return Reserve(m_capacity + GrowBy); }

  // Appends a copy. False when the array could not grow.
  bool Append(const T& value) {
    if (m_count == m_capacity && !Grow()) return false;
    new (m_items + m_count) T(value);
    ++m_count;
    return true;
  }
  // Appends a zeroed element (an empty string, a null pointer) and answers its
  // address; null when the array could not grow.
  T* AppendNew() {
    if (m_count == m_capacity && !Grow()) return nullptr;
    T* slot = m_items + m_count;
    std::memset(static_cast<void*>(slot), 0, sizeof(T));
    ++m_count;
    return slot;
  }
  bool InsertAt(int index, const T& value) {
    if (index < 0 || index > m_count) return false;
    if (m_count == m_capacity && !Grow()) return false;
    std::memmove(static_cast<void*>(m_items + index + 1), static_cast<const void*>(m_items + index),
                 static_cast<size_t>(m_count - index) * sizeof(T));
    new (m_items + index) T(value);
    ++m_count;
    return true;
  }
  // Releases the element, moves the rest down.
  bool RemoveAt(int index) {
    if (index < 0 || index >= m_count) return false;
    DestroyRange(index, index + 1);
    std::memmove(static_cast<void*>(m_items + index), static_cast<const void*>(m_items + index + 1),
                 static_cast<size_t>(m_count - index - 1) * sizeof(T));
    --m_count;
    return true;
  }
  // Count 0, storage kept, elements released from the last to the first.
  void RemoveAll() {
    DestroyRange(0, m_count);
    m_count = 0;
  }
  // Count and capacity become exactly n (below 0 counts as 0) with one
  // reallocation. Dropped elements are destroyed and added ones zeroed unless
  // asked otherwise; trivially destructible elements are then simply cut off.
  bool SetCount(int n, ArrayDropped dropped = ArrayDropped::kDestroyed, ArrayAdded added = ArrayAdded::kZeroed) {
    if (n < 0) n = 0;
    if (n < m_count && (dropped == ArrayDropped::kDestroyed || !std::is_trivially_destructible<T>::value))
      DestroyRange(n, m_count);
    if (n == 0) {
      if (m_items) Realloc(m_items, 0);
      m_items = nullptr;
      m_count = m_capacity = 0;
      return true;
    }
    if (n > MaxElements()) return false;
    void* p = Realloc(m_items, static_cast<size_t>(n) * sizeof(T));
    if (!p) {
      if (n < m_count) m_count = n;  // the dropped ones are already gone
      return false;
    }
    m_items = static_cast<T*>(p);
    if (n > m_count && added == ArrayAdded::kZeroed)
      std::memset(static_cast<void*>(m_items + m_count), 0, static_cast<size_t>(n - m_count) * sizeof(T));
    m_count = n;
    m_capacity = n;
    return true;
  }
  // At least capacity elements of storage.
  bool Reserve(int capacity) {
    if (capacity <= m_capacity) return true;
    if (capacity > MaxElements()) return false;
    void* p = Realloc(m_items, static_cast<size_t>(capacity) * sizeof(T));
    if (!p) return false;
    m_items = static_cast<T*>(p);
    m_capacity = capacity;
    return true;
  }
  void Swap(TArray& other) {
    T* items = m_items;
    int32_t count = m_count, capacity = m_capacity;
    m_items = other.m_items;
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    other.m_items = items;
    other.m_count = count;
    other.m_capacity = capacity;
  }
  // The index of the first equal element, or kNoIndex.
  int Find(const T& value) const {
    for (int i = 0; i < m_count; ++i)
      if (m_items[i] == value) return i;
    return kNoIndex;
  }

 protected:
  static constexpr int MaxElements() { return static_cast<int>(INT32_MAX / sizeof(T)); }
  void DestroyRange(int from, int to) {
    if (std::is_trivially_destructible<T>::value) return;
    for (int i = to - 1; i >= from; --i) m_items[i].~T();
  }

  T* m_items;
  int32_t m_count;
  int32_t m_capacity;
};

// The registration of a listener, hook or client in an array used as a set:
// listed true appends value, false removes it. kOk; kErrAlreadyExists when it
// is listed already, kErrNotFound when it is not listed, kErrOutOfMemory when
// the array cannot grow.
template <typename T, int GrowBy>
int SetListed(TArray<T, GrowBy>& array, const T& value, bool listed) {
  const int at = array.Find(value);
  if (listed) {
    if (at != TArray<T, GrowBy>::kNoIndex) return kErrAlreadyExists;
    return array.Append(value) ? kOk : kErrOutOfMemory;
  }
  if (at == TArray<T, GrowBy>::kNoIndex) return kErrNotFound;
  array.RemoveAt(at);
  return kOk;
}

// Arrays of strings (8- or 16-bit).
template <typename C>
class StringArray : public TArray<TString<C>> {
 public:
  using TArray<TString<C>>::TArray;
  bool Append(const TString<C>& s) { return TArray<TString<C>>::Append(s); }
  bool Append(const C* text, int count = -1) {
    TString<C>* slot = this->AppendNew();
    return slot && slot->Assign(text, count, true);
  }
};
using StringArrayA = StringArray<char>;
using StringArrayW = StringArray<unsigned short>;

// A text with a 32-bit value (the console log's lines and their levels).
struct TextPair {
  TString<unsigned short> text;
  int32_t value;
};
using TPairArray = TArray<TextPair>;

class TByteArray : public TArray<uint8_t> {
 public:
  TByteArray() = default;
  TByteArray(const TByteArray& other) : TArray<uint8_t>() { *this = other; }
  TByteArray(TByteArray&& other) noexcept : TArray<uint8_t>(static_cast<TArray<uint8_t>&&>(other)) {}
  // Size first, then a byte copy; on failure the array is left empty.
  TByteArray& operator=(const TByteArray& other) {
    if (this == &other) return *this;
    if (!SetSize(other.Count())) {
      SetCount(0);
      return *this;
    }
    if (other.Count()) std::memcpy(m_items, other.m_items, static_cast<size_t>(other.Count()));
    return *this;
  }
  bool SetSize(int n) { return SetCount(n, ArrayDropped::kCutOff); }
  const uint8_t* Bytes() const { return m_items; }
  uint8_t* Bytes() { return m_items; }
};
