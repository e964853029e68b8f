// What the player's script objects (the player helper's "player", "prefs",
// "files", the containers "players" and "playlists" and the player, playlist
// and settings objects below them) share: their script object made as an extension of the native
// object, its methods registered from a table, and the helpers every method
// uses: the native object the call was made on, the arguments, the result
// and the reports.
//
// A method finds its native object through the object it was called on (the
// function's parent, else the call's target) by a private face of the native
// class: only that class answers it, counted for the call, so a function
// moved elsewhere or outliving its object finds nothing.
//
// Threading: a method runs on the thread of the calling script; these
// helpers keep no state.
#pragma once

#include <cstdint>

#include "framework/IExtensionHost.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"

class IScriptData;
class IScriptObject;
class ScriptCallbackList;

namespace core_script {

using Text = TString<unsigned short>;

// A method's answer when a needed service or value is missing: the call
// fails without a message.
constexpr int kScriptMissing = -2;

// A script method: its name, its help key, its callback and the selector
// the callback is given.
struct Method {
  const char16_t* name;
  const char16_t* help;
  ScriptMethodCallback callback;
  int32_t selector = 0;
};

// The names of a script object.
struct ScriptName {
  const char16_t* name;
  const char16_t* className;
};

// Makes the markup module's aggregated script object an extension of host,
// names it, gives it its class name and version 1.0 and registers the
// methods (each with a help key). The script object's face, uncounted (the
// host holds it), or null when the markup module cannot be had.
IScriptObject* MakeScriptObject(IExtensionHost* host, const ScriptName& names, const Method* methods, int count);
template <int N>
IScriptObject* MakeScriptObject(IExtensionHost* host, const ScriptName& names, const Method (&methods)[N]) {
  return MakeScriptObject(host, names, methods, N);
}

// Registers the methods on a container script object (each with a help
// key).
void RegisterMethods(IScriptObject* script, const Method* methods, int count);

// The native object of the call as the face iid (its private face), counted;
// null when the call was not made on one.
void* CalledObject(const ScriptCallContext* context, const Guid& iid);

IScriptData* DataOf(IScriptObject* object);
// The call's arguments, null without any; their count; one of them.
IScriptData* Arguments(const ScriptCallContext* context);
int ArgumentCount(const ScriptCallContext* context);
IScriptData* Argument(const ScriptCallContext* context, int index);
// Whether the argument at index is an array (false when there is none).
bool ArgumentIsArray(const ScriptCallContext* context, int index);

// The result's text; marks (kScriptMarkOutside for text from files and
// streams) go with it.
void SetResult(const ScriptCallContext* context, const Text& text, uint32_t marks = 0);
void SetResult(const ScriptCallContext* context, const char16_t* text);

// "<method>: <message>\n" as an error through the calling engine's log.
void Report(const ScriptCallContext* context, const Text& message);
// The message followed by the error text of code.
void ReportWithError(const ScriptCallContext* context, const Text& message, int code);
// Report, or ReportWithError, of the message; answers kScriptReported, the
// method's answer after its report.
int Reported(const ScriptCallContext* context, const char16_t* message);
int Reported(const ScriptCallContext* context, const char16_t* message, int code);
// Report of the error text of code alone; answers kScriptReported.
int ReportedError(const ScriptCallContext* context, int code);
// The framework's text of an error code, else "unknown error".
Text ErrorText(int code);

// The script name of a registry entry: its name, or "default" for the empty
// name.
Text ScriptNameOf(const Text& name);

// Whether the call was given any argument (methods that take none answer
// kScriptBadArguments then).
inline bool HasArguments(const ScriptCallContext* context) { return ArgumentCount(context) > 0; }

// RegisterCallback (selector 1: "WWw" event, script text, object handle) and
// UnregisterCallback (selector 0: "Ww" event, object handle) on the list of
// the object the call was made on (null: kScriptMissing); the omitted
// handle is the calling script's this object. "registered", "unregistered"
// (also when nothing matched).
int CallbackMethod(ScriptCallContext* context, ScriptCallbackList* callbacks);

}  // namespace core_script
