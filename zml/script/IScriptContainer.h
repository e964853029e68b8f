// IScriptContainer: the face of a container object (a named node with
// children). The markup module's class factory makes one stand-alone
// (ScriptObject: the caller receives its IScriptObject face) or aggregated
// into the caller's outer object (AggregatedScriptObject: the caller receives
// its IExtension face with one own reference, to add to its extension host;
// QueryInterface, AddRef and Release then act on the outer object).
//
// Threading and ownership: those of IScriptObject. The container holds one
// reference per child in its child list; its name table points into the same
// children. A child that leaves the container loses its parent link.
//
// Slots (0-2 IQorObject):
//   3 AddChild(child) -> bool: false for a read-only container ("Unable to
//     modify non-writable array!") and for a container that would become its
//     own descendant; a duplicate name is logged as a warning and the child is
//     held (listed, but found by name only through SetChildIndexed)
//   4 RemoveChildObject(child) -> bool: false when it is no child
//   5 RemoveChild(name) -> bool: the child the name table gives
//   6 RemoveAllChildren() -> bool: true when there was at least one
//   7 RegisterMethod(name, help, help is a key, callback, owner or null,
//     context, selector): a native function child (IScriptFunctionBinding.h)
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptObject;
struct ScriptCallContext;
typedef int (*ScriptMethodCallback)(ScriptCallContext* context);

// {2DD0D5E3-8BC5-441D-BF08-5F52D40C9FE4}: the container class and its interface.
inline constexpr Guid CLSID_ScriptObject = {
    0x2DD0D5E3, 0x8BC5, 0x441D, {0xBF, 0x08, 0x5F, 0x52, 0xD4, 0x0C, 0x9F, 0xE4}};
inline constexpr Guid IID_ScriptContainer = CLSID_ScriptObject;
// {7C52C80E-4B18-4662-AC1F-DEA529264E97}: the container made with an outer object.
inline constexpr Guid CLSID_AggregatedScriptObject = {
    0x7C52C80E, 0x4B18, 0x4662, {0xAC, 0x1F, 0xDE, 0xA5, 0x29, 0x26, 0x4E, 0x97}};

class IScriptContainer : public IQorObject {
 public:
  virtual bool AddChild(IScriptObject* child) = 0;
  virtual bool RemoveChildObject(IScriptObject* child) = 0;
  virtual bool RemoveChild(const TString<unsigned short>& name) = 0;
  virtual bool RemoveAllChildren() = 0;
  virtual void RegisterMethod(const TString<unsigned short>& name, const TString<unsigned short>& help, bool helpIsKey,
                              ScriptMethodCallback callback, IScriptObject* owner, intptr_t context,
                              int32_t selector) = 0;

 protected:
  ~IScriptContainer() = default;
};
