// IZmlScrollBar: the markup module's skinnable scroll bar as other libraries reach it. The module
// makes one by its class ID (vertical or horizontal); it is a toolkit scroll bar (IScrollbar,
// IElement: "scrolldest" names what it scrolls) whose track, bar and arrows are drawn with image
// styles of an interface. Ask the bar's element for IID_ZmlScrollBar to style it.
//
// Threading: styled on the thread that configures its owner, before or between its drawings.
// Ownership: the bar's; the definition and the element are only read during the call.
//
// Answers: QueryInterface, AddRef and Release are the bar's. Slot 3 ApplyStyle(interface, set):
// the bar's orientation, least thumb length and images from the image set element set (the
// attributes "img_background", "img_bar", "img_upbutton", ... of a scroll-bar style); without a
// set, from the interface's property set "ZB2_Scrollbar"; without that, the toolkit's colours.
// Slot 4 GetThickness(interface, set): the bar's thickness that set (or "ZB2_Scrollbar") names
// with "pixel_scrollbarthickness", 10 without one.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// {35104D7F-7E49-4CE7-9658-D2DB971A4957}: a vertical bar.
inline constexpr Guid CLSID_ZmlVerticalScrollBar = {
    0x35104D7F, 0x7E49, 0x4CE7, {0x96, 0x58, 0xD2, 0xDB, 0x97, 0x1A, 0x49, 0x57}};
// {AE8A10C5-5AF2-433F-9460-A56E107DDF60}: a horizontal bar.
inline constexpr Guid CLSID_ZmlHorizontalScrollBar = {
    0xAE8A10C5, 0x5AF2, 0x433F, {0x94, 0x60, 0xA5, 0x6E, 0x10, 0x7D, 0xDF, 0x60}};
// {DB3A6D98-4BF9-4B9D-BD86-DDBA3AA1917A}: the image set, also its only interface.
inline constexpr Guid CLSID_ZmlScrollBarStyle = {
    0xDB3A6D98, 0x4BF9, 0x4B9D, {0xBD, 0x86, 0xDD, 0xBA, 0x3A, 0xA1, 0x91, 0x7A}};
// {6C2F4E1B-93A7-4D58-B0E2-5A17C9D3F408}
inline constexpr Guid IID_ZmlScrollBar = {0x6C2F4E1B, 0x93A7, 0x4D58, {0xB0, 0xE2, 0x5A, 0x17, 0xC9, 0xD3, 0xF4, 0x08}};

class IZmlScrollBar : public IQorObject {
 public:
  virtual void ApplyStyle(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* set) = 0;
  virtual int32_t GetThickness(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* set) = 0;

 protected:
  ~IZmlScrollBar() = default;
};
