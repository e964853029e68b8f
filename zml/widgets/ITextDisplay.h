// ITextDisplay: the face through which native code sets the text of a text display window (the
// window type "TextDisplay"); the player's text, title and time elements feed their displays
// through it. Ask the window's element for IID_TextDisplay.
//
// Threading: any thread. Ownership: the window's; the text is copied.
//
// Answers: QueryInterface, AddRef and Release are the window's. Slot 3 SetText(text): stores the
// text; a text equal to the current one changes nothing, another is measured and starts the
// scrolling again from its beginning.
#pragma once

#include "framework/IQorObject.h"

// {19B0B911-ABEE-4A03-9640-912F5714F4F5}
inline constexpr Guid IID_TextDisplay = {0x19B0B911, 0xABEE, 0x4A03, {0x96, 0x40, 0x91, 0x2F, 0x57, 0x14, 0xF4, 0xF5}};

class ITextDisplay : public IQorObject {
 public:
  virtual void SetText(const unsigned short* text) = 0;

 protected:
  ~ITextDisplay() = default;
};
