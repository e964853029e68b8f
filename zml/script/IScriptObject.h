// IScriptObject: the face of everything a script can name: container objects
// (named nodes with children, such as `:app`), data values and native
// functions. Objects form a tree under the engine's root; every object falls
// back to a base object for the names it does not have.
//
// Threading: objects are used from the GUI thread, the window threads and the
// script timer thread. Each object's lock guards its name table, child list
// and parent link; FindChild, GetChild, the listings, the child changes and
// GetParent/SetParent take it (child first, base second). Name, help, version,
// class chain, tag and flags are set while an object is built and read
// without the lock. A data value's text and elements have no lock of their
// own: scripts run one at a time (the engine's executor lock).
//
// Ownership: counts change atomically. Out objects are counted for the caller
// (a non-null out pointer passed in is not released: pass null). A container
// holds one reference per child; the parent link never counts, and a child
// that leaves its container, or whose container is destroyed, loses it.
//
// Answers: lookups and changes answer bool; failures write one line through
// the engine's log ("<name>: <message>\n", an error) and nothing is thrown.
//
// Slots (0-2 IQorObject):
//   3  GetKind() -> ScriptObjectKind
//   4  GetValue(out text): "#NULL", or the handle text "#%08X" once attached
//   5  Call(out result or null, engine, caller's this, this object, arguments)
//      -> bool: containers refuse, functions run their callback, data values
//      run their text as a script
//   6  Assign(source or null, share) -> bool
//   7  FindChild(name, out) -> bool: the name table, then the base chain
//   8  GetChild(name, out, create) -> bool: as FindChild; with create a
//      writable object makes an empty data value of that name
//   9  GetParent(out) -> bool          10 SetParent(parent or null)
//   11 SetChildIndexed(child, indexed) -> bool
//   12 GetName(out)   13 GetClassName(out)   14 GetVersion() (0x10000 is 1.0)
//   15 ListChildren(out counted objects, kind, include base)
//   16 ListChildNames(out names, kind, include base): sorted without case
//   17 SetHelp(text, text is a translation key)   18 Help(out, quiet)
//   19 SetName   20 SetVersion   21 AddClassName ("->" joins the chain)
//   22 SetReadOnly   23 IsReadOnly
//   24 GetKindInterface() -> IScriptContainer, IScriptData or
//      IScriptFunctionBinding, uncounted
//   25 Describe(out, raw, depth)   26 GetTag   27 SetTag -> true
//   28 Attach(engine or null) -> bool: a handle from the engine's table
//   29 Detach(engine or null) -> bool: the handles of the object and its children go
//   30 Dereference(out): the object a data value's handle text names, else itself
//   31 SetBase(object) -> bool: false when read-only
//   32 QueryScriptInterface(iid) -> raw face or null, uncounted
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IScriptEngine;

// {5BBF897A-3311-4F5A-BF4B-110B75E7B1D4}
inline constexpr Guid IID_ScriptObject = {0x5BBF897A, 0x3311, 0x4F5A, {0xBF, 0x4B, 0x11, 0x0B, 0x75, 0xE7, 0xB1, 0xD4}};

// What GetKind answers and the list operations select (kAny selects all).
enum ScriptObjectKind : int { kScriptContainer = 0, kScriptData = 1, kScriptFunction = 2, kScriptAnyKind = 3 };

// The version 1.0 of an object.
constexpr int kScriptVersion1 = 0x10000;

class IScriptObject;
// Counted objects handed out by ListChildren; the receiver releases each.
using ScriptObjectList = TArray<IScriptObject*>;

class IScriptObject : public IQorObject {
 public:
  virtual int GetKind() = 0;
  virtual void GetValue(TString<unsigned short>& out) = 0;
  virtual bool Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis, IScriptObject* thisObject,
                    IScriptObject* arguments) = 0;
  virtual bool Assign(IScriptObject* source, bool share) = 0;
  virtual bool FindChild(const TString<unsigned short>& name, IScriptObject** out) = 0;
  virtual bool GetChild(const TString<unsigned short>& name, IScriptObject** out, bool create) = 0;
  virtual bool GetParent(IScriptObject** out) = 0;
  virtual void SetParent(IScriptObject* parent) = 0;
  virtual bool SetChildIndexed(IScriptObject* child, bool indexed) = 0;
  virtual void GetName(TString<unsigned short>& out) = 0;
  virtual void GetClassName(TString<unsigned short>& out) = 0;
  virtual int GetVersion() = 0;
  virtual void ListChildren(ScriptObjectList& out, int kind, bool includeBase) = 0;
  virtual void ListChildNames(StringArray<unsigned short>& out, int kind, bool includeBase) = 0;
  virtual void SetHelp(const TString<unsigned short>& text, bool isKey) = 0;
  virtual void Help(TString<unsigned short>& out, bool quiet) = 0;
  virtual void SetName(const TString<unsigned short>& name) = 0;
  virtual void SetVersion(int version) = 0;
  virtual void AddClassName(const TString<unsigned short>& name) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual bool IsReadOnly() = 0;
  virtual void* GetKindInterface() = 0;
  virtual void Describe(TString<unsigned short>& out, bool raw, int depth) = 0;
  virtual int GetTag() = 0;
  virtual bool SetTag(int tag) = 0;
  virtual bool Attach(IScriptEngine* engine) = 0;
  virtual bool Detach(IScriptEngine* engine) = 0;
  virtual void Dereference(IScriptObject** out) = 0;
  virtual bool SetBase(IScriptObject* base) = 0;
  virtual void* QueryScriptInterface(const Guid& iid) = 0;

 protected:
  ~IScriptObject() = default;
};

// Releases the objects a list holds and empties it.
inline void ReleaseScriptObjects(ScriptObjectList& list) {
  for (IScriptObject* o : list)
    if (o) o->Release();
  list.RemoveAll();
}
