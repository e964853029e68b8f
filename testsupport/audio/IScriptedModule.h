// Scripted audio modules for the audio tests, served by the test
// library audiosys_testmodules.so: one class per role, each registered under
// its category, all driven by a script text and recording their calls into a
// log the test owns.
//
// Script: blank-separated key=value words.
//   name=<text>        "modulename" and the log prefix (default: the role)
//   read=<s1>,<s2>     CanRead scores (readers)          cost=<n>  scan cost
//   accept=bytes|pcm|any|none  input formats taken     score=<s1>,<s2> CanHandle scores
//   out=bytes|pcm      output format                    types=<p1>;<p2>  IFileTypes patterns
//   bytes=1            answers IStreamReader (a tag filter that passes bytes)
//   callbacks=1        answers ICallbackSource (endpoints always do)
//   level=<v>          "bufferlevel" outside state 1 (endpoints; default 1)
//   fail=<Call>:<rc>   the call answers rc; Call is one of StateChange<n>, CanRead,
//                      GetScanCost, Open, CanHandle, GetInput, GetOutput, Connect,
//                      Register, SetInt (repeatable)
//
// Threading: Record may be called from any thread (the test's log locks).
// Raise and FireTimedEvents run the sinks on the caller's thread, as an
// endpoint's playback thread would.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "testsupport/audio/ICallLog.h"

// {7E3A0001-5B1C-4F00-9A10-000000000001} ...
inline constexpr Guid CLSID_TestReader = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x01}};
inline constexpr Guid CLSID_TestDecoder = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x02}};
inline constexpr Guid CLSID_TestTagFilter = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x03}};
inline constexpr Guid CLSID_TestFilter = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x04}};
inline constexpr Guid CLSID_TestFilterNoOutput = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x05}};
inline constexpr Guid CLSID_TestEndpoint = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x06}};
inline constexpr Guid CLSID_TestEndpointWithOutput = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x07}};
inline constexpr Guid CLSID_TestWriter = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x08}};
inline constexpr Guid IID_ScriptedModule = {0x7E3A0001, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0xFF}};

class IScriptedModule : public IQorObject {
 public:
  virtual int Configure(const char* script, ICallLog* log) = 0;  // 3: -9 a word it does not know
  // 4: Notify(chain, code, context, value) to every registered sink.
  virtual int Raise(int32_t code, int32_t value) = 0;
  // 5: pulls count packets from upstream; the bytes received, or the code.
  virtual int64_t Pull(int count) = 0;
  // 6: Notify(chain, 7, context, 0) for every timed event, then drops them.
  virtual int FireTimedEvents() = 0;

 protected:
  ~IScriptedModule() = default;
};
