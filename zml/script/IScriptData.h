// IScriptData: the face of a data value (ScriptDataObject): a scalar holding
// one text, or an array of elements (an array never has zero elements), each
// of which may carry a name. Numbers and truth values are read from the text
// when an operation needs them.
//
// Marks: a value filled from outside the program (tags, stream titles, file
// names, URLs, edit input, the clipboard, file contents) carries
// kScriptMarkOutside; such a value is never run as a script nor turned into
// the object its handle text names. kScriptMarkSecret keeps a value out of
// every report and log. Copies (Assign) and concatenation keep the marks.
//
// Threading: no lock of its own; scripts run one at a time. Ownership:
// element and member results are plain pointers the array keeps alive.
//
// Answers: failures answer false or null and write one line through the
// engine's log with the value's name.
//
// Slots (0-2 IQorObject; QueryInterface answers IID_ScriptData and
// IID_ScriptObject):
//   3  IsArray   4 IsScalar   5 GetText(out)   6 SetText(text) -> bool
//   7  GetElement(index) -> object          8 GetMember(name) -> object
//   9  GetElementAt(index, create) -> object: create grows the array
//   10 GetMemberByName(name, create, report) -> object: a name that begins
//      with a number selects by position; else by name without regard to case
//   11 RemoveElement(index) -> bool   12 GetCount()   13 SetCount(n) -> bool
//   14 AddElement() -> new empty element   15 AppendElement(object) -> bool
//   16 IsValidIndex(text) -> bool: a number below the count, or a name (exact)
//   17 GetScriptObject() -> the IScriptObject face, uncounted
//   18 GetMarks() -> kScriptMark... bits   19 SetMarks(bits)
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptObject;

// {25D3340A-9B50-4FDC-9F8D-D069767B81D3}: the value class and its interface.
inline constexpr Guid CLSID_ScriptDataObject = {
    0x25D3340A, 0x9B50, 0x4FDC, {0x9F, 0x8D, 0xD0, 0x69, 0x76, 0x7B, 0x81, 0xD3}};
inline constexpr Guid IID_ScriptData = CLSID_ScriptDataObject;

enum ScriptMark : uint32_t {
  kScriptMarkNone = 0,
  kScriptMarkOutside = 1,  // filled from outside: never code, never an object
  kScriptMarkSecret = 2,   // never written by reports or logs
};

class IScriptData : public IQorObject {
 public:
  virtual bool IsArray() = 0;
  virtual bool IsScalar() = 0;
  virtual void GetText(TString<unsigned short>& out) = 0;
  virtual bool SetText(const TString<unsigned short>& text) = 0;
  virtual IScriptObject* GetElement(int index) = 0;
  virtual IScriptObject* GetMember(const TString<unsigned short>& name) = 0;
  virtual IScriptObject* GetElementAt(int index, bool create) = 0;
  virtual IScriptObject* GetMemberByName(const TString<unsigned short>& name, bool create, bool report) = 0;
  virtual bool RemoveElement(int index) = 0;
  virtual int GetCount() = 0;
  virtual bool SetCount(int count) = 0;
  virtual IScriptObject* AddElement() = 0;
  virtual bool AppendElement(IScriptObject* element) = 0;
  virtual bool IsValidIndex(const TString<unsigned short>& text) = 0;
  virtual IScriptObject* GetScriptObject() = 0;
  virtual uint32_t GetMarks() = 0;
  virtual void SetMarks(uint32_t marks) = 0;

 protected:
  ~IScriptData() = default;
};
