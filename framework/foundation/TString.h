// TString: the reference-counted, copy-on-write string that crosses library
// boundaries inside interface calls, in a 16-bit (UTF-16) and an 8-bit (UTF-8)
// form.
//
// Threading: the reference count of a buffer changes atomically, so two threads
// may each hold a copy of one buffer and each may write its own copy (every
// write first makes the buffer the writer's own). One TString object is never
// written by two threads at once; its owner serialises that.
//
// Ownership: the block holding the characters carries, in its header, the
// allocator function that made it. Whichever library drops the last reference
// frees the block through that function, so a string made in one library can be
// shared, resized and freed in another even though every library links its own
// copy of this code.
//
// Block layout (before the characters):
//   int32 reference count     changed only atomically
//   int32 length              characters including the terminating zero
//   int32 capacity            characters
//   int32 (padding)           keeps the allocator pointer aligned on 64-bit
//   allocator                 pointer-sized; on the original 32-bit layout the
//                             header was four 32-bit fields (16 bytes), here it
//                             is 24 bytes and the characters start after it.
// A null character pointer is the empty string.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// (pointer to the character pointer, size of the characters in bytes) -> bool.
// Size 0 frees the block and nulls the pointer; otherwise the block is
// (re)allocated to hold the header plus that many bytes and the pointer is set
// to the first character.
typedef bool (*TStringAllocator)(void** chars, size_t bytes);

struct TStringHeader {
  int32_t refs;
  int32_t length;
  int32_t capacity;
  int32_t reserved;
  TStringAllocator allocator;
};
static_assert(sizeof(TStringHeader) == 24, "string header layout");

template <typename T>
class TString {
 public:
  TString() : m_chars(nullptr) {}
  TString(const T* text, int count = -1) : m_chars(nullptr) { Assign(text, count, true); }
  TString(const TString& other);
  TString(TString&& other) noexcept : m_chars(other.m_chars) { other.m_chars = nullptr; }
  // The other width: unsigned short for char and char for unsigned short.
  using Other = typename std::conditional<std::is_same<T, char>::value, unsigned short, char>::type;
  // Converting copies between the widths (UTF-8 <-> UTF-16) of the whole other
  // string or of its first count characters.
  explicit TString(const TString<Other>& other, int count = -1);
  ~TString() { Release(); }

  TString& operator=(const TString& other);
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const T* text) {
    Assign(text, -1, true);
    return *this;
  }

  // Drops this reference; the last one frees the block through its allocator.
  void Release();

  // replace: the content becomes the first count characters of text (count -1:
  // up to the terminator); otherwise they are appended. A null text with replace
  // empties the string, without replace changes nothing. The allocator is used
  // only when a new block is made (null: the default). False when memory ran
  // out; the string then keeps its old content.
  bool Assign(const T* text, int count = -1, bool replace = true, TStringAllocator allocator = nullptr);
  // As Assign, from text of either width: the other width is converted (UTF-8
  // decoding with the byte fallback, or UTF-8 encoding); count counts the
  // source's units.
  bool AssignA(const char* text, int count = -1, bool replace = true);
  bool AssignW(const unsigned short* text, int count = -1, bool replace = true);

  // size includes the terminator. A shared buffer is copied into a new block
  // of exactly that capacity; an own buffer grows by doubling when doubling is
  // enough and shrinks only when less than half would be used. False when the
  // allocation failed: the string is then unchanged.
  bool Resize(int size, TStringAllocator allocator = nullptr);
  // A shared buffer is dropped (its text is not kept); then the string holds
  // room for length characters plus the terminator. Null when memory ran out.
  T* GetBuffer(int length);
  // Gives the string a buffer of its own (copy-on-write).
  bool MakeUnique();

  // What Format and AppendFormat answer when the string cannot hold the text.
  static constexpr int kFormatNoRoom = -1;
  // Formatted text through the system's own formatter (one counting pass,
  // one resize, one printing pass). Answers the formatter's count; a negative
  // count (the formatter's, or kFormatNoRoom) leaves the string untouched.
  int Format(const T* format, ...);
  int FormatV(const T* format, va_list args);
  int AppendFormat(const T* format, ...);
  int AppendFormatV(const T* format, va_list args);

  // Assigns text without leading and trailing spaces, tabs, CR and LF.
  bool AssignTrimmed(const T* text);
  // Substring; start below 0 counts from the end (start + length + 1), count
  // below 0 runs to the end. Start 0 with count -1 shares the buffer.
  TString Mid(int start, int count = -1) const;
  TString operator+(const T* text) const;
  TString& operator+=(const T* text) {
    Assign(text, -1, false);
    return *this;
  }
  TString& operator+=(const TString& text) {
    Assign(text.m_chars, text.Length(), false);
    return *this;
  }
  // True when a character other than tab, LF, CR and space is present.
  bool HasNonBlank() const;

  int Length() const { return m_chars ? Header()->length - 1 : 0; }
  int Capacity() const { return m_chars ? Header()->capacity : 0; }
  bool IsEmpty() const { return Length() == 0; }
  // Never null: the empty string reads as "".
  const T* Chars() const { return m_chars ? m_chars : EmptyChars(); }
  // The raw pointer: null for the empty string (the value that crosses interfaces).
  const T* Data() const { return m_chars; }
  T operator[](int i) const { return m_chars[i]; }
  // Buffer sharing is visible for tests and for callers that want to know
  // whether a write will copy.
  int32_t RefCount() const;
  bool SharesBufferWith(const TString& other) const { return m_chars && m_chars == other.m_chars; }

  bool operator==(const TString& other) const;
  bool operator!=(const TString& other) const { return !(*this == other); }
  bool Equals(const T* text) const;

  static bool DefaultAllocator(void** chars, size_t bytes);

 private:
  template <typename>
  friend class TString;
  TStringHeader* Header() const {
    return reinterpret_cast<TStringHeader*>(reinterpret_cast<char*>(m_chars) - sizeof(TStringHeader));
  }
  static const T* EmptyChars();
  template <typename U>
  bool AssignFrom(const U* text, int count, bool replace);
  bool NewBlock(int capacity, TStringAllocator allocator, T** out) const;

  T* m_chars;
};

using TStringW = TString<unsigned short>;
using TStringA = TString<char>;

// Length of a zero-terminated text of either width (0 for null).
int TextLength(const char* text);
int TextLength(const unsigned short* text);

// Width conversion used by the converting operations. Each answers the number
// of output units the whole input gives; with a null output nothing is written.
// UTF-8 decoding takes a byte that does not begin a valid sequence as the
// character of the same value, so Latin-1 text still reads.
int ConvertUtf8ToUtf16(const char* in, int inCount, unsigned short* out);
int ConvertUtf16ToUtf8(const unsigned short* in, int inCount, char* out);

// 16-bit literals: W(u"text") views a char16_t literal as the system's 16-bit text.
inline const unsigned short* W(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }
