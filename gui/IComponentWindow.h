// IComponentWindow: the face through which a display window handles what it shows: a window of
// the menu or viewer component (made by their class objects, gui/IGuiClasses.h), or a frame,
// playlist, settings or online window shown inside a frame. It tells the display the window's
// title, its kind (the band it takes) and size, and opens it on an interface.
//
// Threading: the GUI thread.
//
// Ownership: counted; texts handed out are the caller's.
//
// Answers: slots after the three IQorObject slots:
//   3 Reserved()                 0
//   4 GetTitle(out)              the out text
//   5 GetSubtitle(out)           the out text (may be empty)
//   6 GetKind()                  where it stands: 0 top, 1 left, 2 right, 3 bottom, 4 centre
//   7 GetSize()                  the band's thickness in pixels
//   8 GetBorderOffsets(out)      four integers: left, top, right, bottom
//   9 Open(interface, parameter) whether it opened on the interface definition
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IZmlInterfaceDefinition;

// {43F31316-364C-4875-9F1B-6DAEAA4CBEA9}
inline constexpr Guid IID_ComponentWindow = {
    0x43F31316, 0x364C, 0x4875, {0x9F, 0x1B, 0x6D, 0xAE, 0xAA, 0x4C, 0xBE, 0xA9}};

enum ComponentWindowKind : int32_t {
  kComponentTop = 0,
  kComponentLeft = 1,
  kComponentRight = 2,
  kComponentBottom = 3,
  kComponentCentre = 4,
};

class IComponentWindow : public IQorObject {
 public:
  virtual int32_t Reserved() = 0;
  virtual TString<unsigned short>* GetTitle(TString<unsigned short>* out) = 0;
  virtual TString<unsigned short>* GetSubtitle(TString<unsigned short>* out) = 0;
  virtual int32_t GetKind() = 0;
  virtual int32_t GetSize() = 0;
  virtual int32_t* GetBorderOffsets(int32_t* out) = 0;
  virtual bool Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short* parameter) = 0;

 protected:
  ~IComponentWindow() = default;
};
