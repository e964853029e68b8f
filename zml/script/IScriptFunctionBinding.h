// IScriptFunctionBinding: the face of a native script function
// (GenericObject), and ScriptCallContext, the record its callback receives.
// A module registers a function on its script object with
// IScriptContainer::RegisterMethod; a script's call reaches the callback
// through IScriptObject::Call.
//
// Threading: a call may run on any thread that runs scripts; the function's
// lock is held only while its parent is read, and the callback guards its
// native object itself.
//
// Ownership: no pointer of the record carries a reference of the callback's
// own; the record lives for the length of the call. The callback fills
// `result`, which the caller receives.
//
// Answers of a callback: kOk (0) success; kScriptBadArguments (-3): the call
// writes "<method>: Invalid Parameters. See Help()"; kScriptReported (-4):
// the callback reported its own error; any other non-zero value fails without
// a further line. Call answers true exactly for 0, and the engine stops a
// script whose call fails.
//
// Slots (0-2 IQorObject): 3 Bind(callback, selector, context) -> true.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "zml/script/IScriptContainer.h"

class IScriptEngine;
class IScriptObject;

// {C53BE729-1543-4D6B-BB44-A76B097E4802}: the function class and its interface.
inline constexpr Guid CLSID_GenericObject = {
    0xC53BE729, 0x1543, 0x4D6B, {0xBB, 0x44, 0xA7, 0x6B, 0x09, 0x7E, 0x48, 0x02}};
inline constexpr Guid IID_ScriptFunctionBinding = CLSID_GenericObject;

// The answers of a method callback besides 0.
constexpr int kScriptBadArguments = -3;
constexpr int kScriptReported = -4;

struct ScriptCallContext {
  TString<unsigned short> method;  // the function's name
  IScriptObject* target;           // the function's parent, else the object called on
  IScriptObject* thisObject;       // the object the call was made on (may be null)
  int32_t selector;                // bound at registration
  intptr_t context;                // bound at registration: the native object as a rule
  IScriptObject* result;           // a new empty data value for the answer
  IScriptObject* params;           // the data value "params": one element per argument
  IScriptObject* arguments;        // the arguments object (a container holding "params")
  IScriptEngine* engine;           // the engine that runs the calling script
  IScriptObject* callerThis;       // the calling script's this object
};

class IScriptFunctionBinding : public IQorObject {
 public:
  virtual bool Bind(ScriptMethodCallback callback, int32_t selector, intptr_t context) = 0;

 protected:
  ~IScriptFunctionBinding() = default;
};
