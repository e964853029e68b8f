/*
 * Answers the script methods that read and write proxy preferences and that store or test a
 * password. RegisterProxyMethods gives the window's script object the method table with Call as
 * its handler, and Call picks its branch by the selector from that table. It opens the preference
 * section, unpacks the arguments, and then either puts a text in the result or reports a message
 * to the script. Nothing is kept between calls; the values live in the preference store.
 */
#include "gui/windows/ProxyMethods.h"

#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "gui/windows/WindowScriptMethods.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "toolkit/IElement.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

enum Selector : intptr_t { kGetValue, kSetValue, kSetPassword, kHasPassword };
struct Method {
  const char16_t* name;
  Selector selector;
};
constexpr Method kMethods[] = {{u"GetProxyValue", kGetValue},
                               {u"SetProxyValue", kSetValue},
                               {u"SetProxyPassword", kSetPassword},
                               {u"HasProxyPassword", kHasPassword}};

// A needed service is missing: the call fails without a message.
constexpr int kScriptMissing = -2;
// Kept out of kItems, so FindItem does not find it and the value methods report it as no proxy
// setting.
constexpr char16_t kPasswordItem[] = u"AuthPassword";

// The four items scripts may read and write, and whether each is a truth value.
struct Item {
  const char* name;
  bool flag;
};
constexpr Item kItems[] = {{"enabled", true}, {"URL", false}, {"authenabled", true}, {"AuthName", false}};

// Case is ignored, so "url" finds "URL". Callers build the preference key from the table's
// spelling, not from the script's.
const Item* FindItem(const Text& name) {
  for (const Item& item : kItems)
    if (CompareTextWithA(name, item.name, TextCase::Ignore) == 0) return &item;
  return nullptr;
}

// A store whose section did not open is dropped too, so callers need to test just the pointer.
QorPtr<IPrefs> ProxySection() {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"proxy"), true) != kOk)
    prefs.Reset();
  return prefs;
}

// Without a result object, or with one that has no IScriptData face, the text is dropped and the
// call still succeeds.
void SetResult(const ScriptCallContext* context, const Text& text) {
  auto* result = context->result
                     ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData))
                     : nullptr;
  if (result) result->SetText(text);
}

int Reported(const ScriptCallContext* context, const char16_t* message) {
  ReportScriptError(context, Text(W(message)));
  return kScriptReported;
}

// The stored form of the password, through the core's scrambler; empty when there is no core.
Text Scrambled(const Text& password) {
  QorPtr<IMediaCore> core;
  Text out;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) == kOk && core)
    core->ScrambleProxyPassword(&out, password, false);
  return out;
}

int Call(ScriptCallContext* context) {
  QorPtr<IPrefs> prefs = ProxySection();
  if (!prefs) return kScriptMissing;
  Text name, value;
  switch (context->selector) {
    case kGetValue: {
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
      const Item* item = FindItem(name);
      if (!item) return Reported(context, u"Not a proxy setting.");
      const Text key(TString<char>(item->name));
      if (item->flag) {
        bool on = false;
        prefs->GetBool(key.Chars(), on);
        SetResult(context, Text(W(on ? u"true" : u"false")));
      } else {
        prefs->GetStringW(key.Chars(), value);
        SetResult(context, value);
      }
      return kOk;
    }
    case kSetValue: {
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &name, &value) < 0) return kScriptBadArguments;
      const Item* item = FindItem(name);
      if (!item) return Reported(context, u"Not a proxy setting.");
      const Text key(TString<char>(item->name));
      // For a truth value, empty text, "0" and "false" in any case mean off; any other text, even
      // "no", means on. The text items ignore this and store the value as given.
      const bool on = !value.IsEmpty() && CompareTextWithA(value, "0", TextCase::Ignore) != 0 &&
                      CompareTextWithA(value, "false", TextCase::Ignore) != 0;
      if ((item->flag ? prefs->SetBool(key.Chars(), on) : prefs->SetStringW(key.Chars(), value)) < 0)
        return Reported(context, u"The proxy setting could not be written.");
      SetResult(context, Text(W(u"set")));
      return kOk;
    }
    case kSetPassword: {
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &value) < 0) return kScriptBadArguments;
      int rc = kOk;
      // Removal writes an empty text, which HasProxyPassword reads as no password. It skips the
      // scrambler and so works without a core.
      if (value.IsEmpty()) {
        rc = prefs->SetStringW(W(kPasswordItem), Text());
      } else {
        const Text stored = Scrambled(value);
        // An empty scrambled form means there is nothing fit to store; leaving before the write
        // keeps the password stored so far.
        if (stored.IsEmpty()) return kScriptMissing;
        rc = prefs->SetStringW(W(kPasswordItem), stored);
      }
      if (rc < 0) return Reported(context, u"The proxy password could not be stored.");
      SetResult(context, Text(W(u"set")));
      return kOk;
    }
    case kHasPassword: {
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("")) < 0) return kScriptBadArguments;
      // The stored text stays in this function; just whether it is empty goes back to the script.
      prefs->GetStringW(W(kPasswordItem), value);
      SetResult(context, Text(W(value.IsEmpty() ? u"false" : u"true")));
      return kOk;
    }
    default:
      return kScriptMissing;
  }
}

}  // namespace

// A null window gives false before anything is registered.
bool RegisterProxyMethods(IElement* window) {
  return window && RegisterWindowMethods(window, u"Proxy Settings", u"/zimbrel/help/proxy/", kMethods, &Call,
                                         reinterpret_cast<intptr_t>(window));
}

}  // namespace gui
