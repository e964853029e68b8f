#include "framework/foundation/TString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/foundation/FormatNarrow.h"
#include "framework/foundation/FormatW.h"

namespace {

// Reference counts: increments need no ordering; the decrement that may free
// the block, and the test for a buffer being one's own before writing to it,
// synchronise with every other holder's last access.
inline void CountUp(int32_t* refs) { __atomic_add_fetch(refs, 1, __ATOMIC_RELAXED); }
inline int32_t CountDown(int32_t* refs) { return __atomic_sub_fetch(refs, 1, __ATOMIC_ACQ_REL); }
inline int32_t CountRead(const int32_t* refs) { return __atomic_load_n(refs, __ATOMIC_ACQUIRE); }

template <typename T>
inline int LengthOf(const T* text) {
  if (!text) return 0;
  const T* p = text;
  while (*p) ++p;
  return static_cast<int>(p - text);
}

// Length of at most count characters (count -1: up to the terminator).
template <typename T>
inline int BoundedLength(const T* text, int count) {
  if (count < 0) return LengthOf(text);
  int n = 0;
  while (n < count && text[n]) ++n;
  return n;
}

inline bool IsBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <typename T>
inline int FormatEngine(T* buffer, int size, const T* format, va_list args);
template <>
inline int FormatEngine<char>(char* buffer, int size, const char* format, va_list args) {
  return FormatNarrowV(buffer, size, format, args);
}
template <>
inline int FormatEngine<unsigned short>(unsigned short* buffer, int size, const unsigned short* format, va_list args) {
  return FormatWV(buffer, size, format, args);
}

// The largest character count a block may hold: the header and the characters
// must fit in the 32-bit length fields and in size_t arithmetic.
template <typename T>
constexpr int MaxCapacity() {
  return static_cast<int>((INT32_MAX - sizeof(TStringHeader)) / sizeof(T));
}

}  // namespace

int TextLength(const char* text) { return LengthOf(text); }
int TextLength(const unsigned short* text) { return LengthOf(text); }

// UTF-8 -> UTF-16. A byte that does not begin a well-formed, shortest-form
// sequence (or a sequence cut by the end of the input) is taken as the
// character of its own value, so text in the old single-byte encoding reads as
// Latin-1 instead of being lost. The three-byte forms of U+D800..U+DFFF are
// not well-formed (a surrogate is half of a UTF-16 pair, never a character of
// its own): their bytes are taken one by one too, so no lone surrogate comes
// out of 8-bit text.
int ConvertUtf8ToUtf16(const char* in, int inCount, unsigned short* out) {
  if (!in) return 0;
  if (inCount < 0) inCount = LengthOf(in);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(in);
  int i = 0, n = 0;
  while (i < inCount) {
    unsigned c = s[i];
    unsigned cp = c;
    int len = 1;
    if (c >= 0xC2 && c <= 0xF4) {
      int need = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      if (i + need < inCount) {
        unsigned v = c & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
        bool ok = true;
        for (int k = 1; k <= need; ++k) {
          unsigned d = s[i + k];
          if ((d & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (d & 0x3F);
        }
        // Reject overlong forms, surrogates, and code points past U+10FFFF.
        if (ok && ((need == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) ||
                   (need == 3 && (v < 0x10000 || v > 0x10FFFF))))
          ok = false;
        if (ok) {
          cp = v;
          len = need + 1;
        }
      }
    }
    if (cp >= 0x10000) {
      if (out) {
        out[n] = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
        out[n + 1] = static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      n += 2;
    } else {
      if (out) out[n] = static_cast<unsigned short>(cp);
      ++n;
    }
    i += len;
  }
  return n;
}

// UTF-16 -> UTF-8. A surrogate pair becomes one four-byte sequence; a lone
// surrogate is encoded as its own three-byte form so nothing is dropped.
int ConvertUtf16ToUtf8(const unsigned short* in, int inCount, char* out) {
  if (!in) return 0;
  if (inCount < 0) inCount = LengthOf(in);
  int n = 0;
  auto put = [&](unsigned b) {
    if (out) out[n] = static_cast<char>(b);
    ++n;
  };
  for (int i = 0; i < inCount; ++i) {
    unsigned c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < inCount && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return n;
}

template <typename T>
bool TString<T>::DefaultAllocator(void** chars, size_t bytes) {
  char* block = *chars ? static_cast<char*>(*chars) - sizeof(TStringHeader) : nullptr;
  if (bytes == 0) {
    std::free(block);
    *chars = nullptr;
    return true;
  }
  void* grown = std::realloc(block, sizeof(TStringHeader) + bytes);
  if (!grown) return false;  // the old block stays valid and in place
  *chars = static_cast<char*>(grown) + sizeof(TStringHeader);
  return true;
}

template <typename T>
const T* TString<T>::EmptyChars() {
  static const T empty[1] = {0};
  return empty;
}

template <typename T>
TString<T>::TString(const TString& other) : m_chars(other.m_chars) {
  if (m_chars) CountUp(&Header()->refs);
}

template <typename T>
TString<T>::TString(const TString<Other>& other, int count) : m_chars(nullptr) {
  int n = count < 0 ? other.Length() : (count < other.Length() ? count : other.Length());
  AssignFrom(other.Data(), n, true);
}

template <typename T>
TString<T>& TString<T>::operator=(const TString& other) {
  if (m_chars == other.m_chars) return *this;
  T* incoming = other.m_chars;
  if (incoming) CountUp(&other.Header()->refs);
  Release();
  m_chars = incoming;
  return *this;
}

template <typename T>
TString<T>& TString<T>::operator=(TString&& other) noexcept {
  if (this != &other) {
    Release();
    m_chars = other.m_chars;
    other.m_chars = nullptr;
  }
  return *this;
}

template <typename T>
void TString<T>::Release() {
  if (!m_chars) return;
  TStringHeader* h = Header();
  if (CountDown(&h->refs) == 0) {
    void* p = m_chars;
    h->allocator(&p, 0);
  }
  m_chars = nullptr;
}

template <typename T>
int32_t TString<T>::RefCount() const {
  return m_chars ? CountRead(&Header()->refs) : 0;
}

template <typename T>
bool TString<T>::NewBlock(int capacity, TStringAllocator allocator, T** out) const {
  if (!allocator) allocator = &TString<T>::DefaultAllocator;
  void* p = nullptr;
  if (!allocator(&p, static_cast<size_t>(capacity) * sizeof(T)) || !p) return false;
  TStringHeader* h = reinterpret_cast<TStringHeader*>(static_cast<char*>(p) - sizeof(TStringHeader));
  h->refs = 1;
  h->length = 0;
  h->capacity = capacity;
  h->reserved = 0;
  h->allocator = allocator;
  *out = static_cast<T*>(p);
  return true;
}

template <typename T>
bool TString<T>::Resize(int size, TStringAllocator allocator) {
  if (size < 1) {
    Release();
    return true;
  }
  if (size > MaxCapacity<T>()) return false;
  if (m_chars && CountRead(&Header()->refs) != 1) {
    // Shared: copy into a block of exactly the asked capacity, then let go of
    // the shared one (freeing it through its own allocator if we were last).
    T* fresh;
    if (!NewBlock(size, allocator, &fresh)) return false;
    int keep = Header()->length < size ? Header()->length : size;
    if (keep > 1) std::memcpy(fresh, m_chars, static_cast<size_t>(keep - 1) * sizeof(T));
    TStringHeader* fh = reinterpret_cast<TStringHeader*>(reinterpret_cast<char*>(fresh) - sizeof(TStringHeader));
    fh->length = size;
    fresh[size - 1] = 0;
    Release();
    m_chars = fresh;
    return true;
  }
  if (!m_chars) {
    T* fresh;
    if (!NewBlock(size, allocator, &fresh)) return false;
    reinterpret_cast<TStringHeader*>(reinterpret_cast<char*>(fresh) - sizeof(TStringHeader))->length = size;
    fresh[0] = 0;
    fresh[size - 1] = 0;
    m_chars = fresh;
    return true;
  }
  TStringHeader* h = Header();
  int capacity = h->capacity;
  if (capacity < size || size < capacity / 2) {
    int wanted = (capacity < size && capacity <= MaxCapacity<T>() / 2 && capacity * 2 >= size) ? capacity * 2 : size;
    void* p = m_chars;
    if (!h->allocator(&p, static_cast<size_t>(wanted) * sizeof(T)) || !p) return false;
    m_chars = static_cast<T*>(p);
    h = Header();
    h->capacity = wanted;
  }
  h->length = size;
  m_chars[size - 1] = 0;
  return true;
}

template <typename T>
bool TString<T>::Assign(const T* text, int count, bool replace, TStringAllocator allocator) {
  if (!text) {
    if (replace) Release();
    return true;
  }
  int n = BoundedLength(text, count);
  int old = replace ? 0 : Length();
  if (!replace && m_chars) {
    // Appending into an own block with room: the common case of text built
    // piece by piece needs no resize at all.
    TStringHeader* h = Header();
    if (old + n < h->capacity && CountRead(&h->refs) == 1 && (text < m_chars || text >= m_chars + h->capacity)) {
      std::memcpy(m_chars + old, text, static_cast<size_t>(n) * sizeof(T));
      h->length = old + n + 1;
      m_chars[old + n] = 0;
      return true;
    }
  }
  if (n > MaxCapacity<T>() - 1 - old) return false;
  // The text may live inside our own buffer (appending a string to itself):
  // keep the block alive across a reallocation by working from a copy.
  if (m_chars && text >= m_chars && text < m_chars + Capacity()) {
    TString copy(text, n);
    return Assign(copy.Data(), n, replace, allocator);
  }
  if (replace && n == 0) {
    Release();  // the empty string is the null pointer
    return true;
  }
  if (!Resize(old + n + 1, allocator)) return false;
  if (n) std::memcpy(m_chars + old, text, static_cast<size_t>(n) * sizeof(T));
  m_chars[old + n] = 0;
  return true;
}

namespace {
inline int Convert(const char* in, int n, unsigned short* out) { return ConvertUtf8ToUtf16(in, n, out); }
inline int Convert(const unsigned short* in, int n, char* out) { return ConvertUtf16ToUtf8(in, n, out); }
}  // namespace

template <typename T>
template <typename U>
bool TString<T>::AssignFrom(const U* text, int count, bool replace) {
  if constexpr (std::is_same<T, U>::value) {
    return Assign(text, count, replace);
  } else {
    if (!text) {
      if (replace) Release();
      return true;
    }
    int inCount = BoundedLength(text, count);
    int n = Convert(text, inCount, static_cast<T*>(nullptr));  // counting pass
    int old = replace ? 0 : Length();
    if (replace && n == 0) {
      Release();
      return true;
    }
    if (n > MaxCapacity<T>() - 1 - old) return false;
    if (!Resize(old + n + 1)) return false;
    Convert(text, inCount, m_chars + old);
    m_chars[old + n] = 0;
    return true;
  }
}

template <typename T>
bool TString<T>::AssignA(const char* text, int count, bool replace) {
  return AssignFrom(text, count, replace);
}

template <typename T>
bool TString<T>::AssignW(const unsigned short* text, int count, bool replace) {
  return AssignFrom(text, count, replace);
}

template <typename T>
T* TString<T>::GetBuffer(int length) {
  if (length < 0) length = 0;
  if (m_chars && CountRead(&Header()->refs) != 1) Release();
  if (!Resize(length + 1)) return nullptr;
  m_chars[length] = 0;
  return m_chars;
}

template <typename T>
bool TString<T>::MakeUnique() {
  if (!m_chars) return true;
  return Resize(Header()->length);
}

template <typename T>
int TString<T>::FormatV(const T* format, va_list args) {
  va_list counting;
  va_copy(counting, args);
  int n = FormatEngine<T>(nullptr, 0, format, counting);
  va_end(counting);
  if (n < 0) return n;
  if (n == 0) {
    Release();
    return 0;
  }
  TString fresh;
  if (!fresh.Resize(n + 1)) return kFormatNoRoom;
  FormatEngine<T>(fresh.m_chars, n + 1, format, args);
  fresh.m_chars[n] = 0;
  *this = static_cast<TString&&>(fresh);
  return n;
}

template <typename T>
int TString<T>::Format(const T* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

template <typename T>
int TString<T>::AppendFormatV(const T* format, va_list args) {
  va_list counting;
  va_copy(counting, args);
  int n = FormatEngine<T>(nullptr, 0, format, counting);
  va_end(counting);
  if (n <= 0) return n;
  int old = Length();
  if (n > MaxCapacity<T>() - 1 - old) return kFormatNoRoom;
  if (!Resize(old + n + 1)) return kFormatNoRoom;
  FormatEngine<T>(m_chars + old, n + 1, format, args);
  m_chars[old + n] = 0;
  return n;
}

template <typename T>
int TString<T>::AppendFormat(const T* format, ...) {
  va_list args;
  va_start(args, format);
  int n = AppendFormatV(format, args);
  va_end(args);
  return n;
}

template <typename T>
bool TString<T>::AssignTrimmed(const T* text) {
  if (!text) {
    Release();
    return true;
  }
  int n = LengthOf(text);
  int start = 0;
  while (start < n && IsBlank(static_cast<unsigned>(text[start]))) ++start;
  while (n > start && IsBlank(static_cast<unsigned>(text[n - 1]))) --n;
  return Assign(text + start, n - start, true);
}

template <typename T>
TString<T> TString<T>::Mid(int start, int count) const {
  int len = Length();
  if (start < 0) start = start + len + 1;
  if (start < 0) start = 0;
  if (start > len) start = len;
  if (start == 0 && count < 0) return *this;
  int available = len - start;
  int n = (count < 0 || count > available) ? available : count;
  return TString(m_chars + start, n);
}

template <typename T>
TString<T> TString<T>::operator+(const T* text) const {
  TString result(*this);
  result.Assign(text, -1, false);
  return result;
}

template <typename T>
bool TString<T>::HasNonBlank() const {
  for (int i = 0; i < Length(); ++i)
    if (!IsBlank(static_cast<unsigned>(m_chars[i]))) return true;
  return false;
}

template <typename T>
bool TString<T>::operator==(const TString& other) const {
  if (m_chars == other.m_chars) return true;
  int n = Length();
  if (n != other.Length()) return false;
  return n == 0 || std::memcmp(m_chars, other.m_chars, static_cast<size_t>(n) * sizeof(T)) == 0;
}

template <typename T>
bool TString<T>::Equals(const T* text) const {
  const T* a = Chars();
  const T* b = text ? text : EmptyChars();
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

template class TString<char>;
template class TString<unsigned short>;
