// IClipboard: text on the system clipboard (the X CLIPBOARD selection), kept as UTF-16 inside.
//
// Threading: any thread; the clipboard is opened by one thread at a time. The selection itself is
// served and read on the GUI thread, so reads and writes wait for the GUI loop (they fail when the
// loop does not run them within a few seconds).
//
// Protocol: Open, then GetTextSize, GetText or SetText, then Close. What GetTextSize and GetText see
// is read once per opening, so the two agree. SetText takes the selection every time: other programs
// then get the text, every character of it (as UTF-8).
//
// Answers: QueryInterface answers -15 for every interface ID; AddRef and Release only count. Slots
// after the three IQorObject slots:
//   3 Open()                    true when the clipboard was opened (also again by the thread that has it)
//   4 Close()                   true when the calling thread had it open
//   5 IsEmpty()                 true when the clipboard holds no text
//   6 GetTextSize()             bytes of the UTF-16 text with its terminating zero; 0 when none
//   7 GetText(buffer, bytes)    copies at most bytes / 2 units of the text and its zero; false when none
//   8 SetText(text, byteCount)  the text (byteCount / 2 units, up to a zero) becomes the clipboard's;
//                               true on success
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

// {899563D0-8DF5-4FBD-B01C-D3F23A52ED22}
inline constexpr Guid IID_Clipboard = {0x899563D0, 0x8DF5, 0x4FBD, {0xB0, 0x1C, 0xD3, 0xF2, 0x3A, 0x52, 0xED, 0x22}};

class IClipboard : public IQorObject {
 public:
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual bool IsEmpty() = 0;
  virtual int64_t GetTextSize() = 0;
  virtual bool GetText(unsigned short* buffer, int64_t bufferBytes) = 0;
  virtual bool SetText(const unsigned short* text, int64_t byteCount) = 0;

 protected:
  ~IClipboard() = default;
};
