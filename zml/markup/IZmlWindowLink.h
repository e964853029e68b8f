// IZmlWindowLink: the face through which a markup window (of any window type, of any library)
// receives and gives out its window definition. The interface definition hands a new window its
// definition with SetDefinition before it sends the placement; the window then reads its sizes,
// scripts, dock points, styles and hit codes from it.
//
// A new window also learns its interface: the interface definition sets the element property
// "ZML_IfaceDefObj" (type 5, an IZmlInterfaceDefinition) on a top window, and broadcasts
// kZmlNotifyInit to the window's element subtree on the window's own thread once it is placed,
// on which each markup window runs its script named "OnInit".
//
// Threading: SetDefinition is called once, before the window is attached; GetDefinition from the
// window's threads.
//
// Ownership: the window holds one reference on its definition; GetDefinition lends it.
//
// Answers: QueryInterface, AddRef and Release are the window's. Slots:
//   3 SetDefinition(definition)
//   4 GetDefinition()       the definition, or null
//   5 IsForeignWindow()     false for every markup window; a type of another library may answer
//                           true, which the interface definition turns into window flag 0x2000
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class IZmlWindowDefinition;

// {FD63B474-A73C-409B-80E6-EA05506F8057}
inline constexpr Guid IID_ZmlWindowLink = {
    0xFD63B474, 0xA73C, 0x409B, {0x80, 0xE6, 0xEA, 0x05, 0x50, 0x6F, 0x80, 0x57}};

// The notification a new window's element subtree receives on the window's thread once the
// window is made and placed.
inline constexpr int32_t kZmlNotifyInit = 0x10001;
// The notifications a window posts to itself through its toolkit window (StartIntro, StartExtro);
// data is the duration in milliseconds.
inline constexpr int32_t kZmlNotifyIntro = 0x10002;
inline constexpr int32_t kZmlNotifyExtro = 0x10003;
// The property (an element's or a global one) giving how long the intro and extro last, in
// milliseconds.
inline constexpr char kZmlAnimationDurationProperty[] = "AnimationDuration";
// The element property by which a top window knows its interface definition (type 5).
inline constexpr char kZmlInterfaceProperty[] = "ZML_IfaceDefObj";

class IZmlWindowLink : public IQorObject {
 public:
  virtual void SetDefinition(IZmlWindowDefinition* definition) = 0;
  virtual IZmlWindowDefinition* GetDefinition() = 0;
  virtual bool IsForeignWindow() = 0;

 protected:
  ~IZmlWindowLink() = default;
};
