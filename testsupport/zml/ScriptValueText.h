// A script value as the suites compare it: a scalar's text; an array as
// {element,name:element,...}, each element the same way; "(object)" for
// anything that is no data value.
#pragma once

#include <string>

#include "testsupport/TestSupport.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace testsupport {

inline std::string ScriptValueText(IScriptObject* value) {
  auto* d = value ? static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData)) : nullptr;
  if (!d) return "(object)";
  if (!d->IsArray()) {
    TString<unsigned short> t;
    d->GetText(t);
    return Narrow(t);
  }
  std::string s = "{";
  for (int i = 0; i < d->GetCount(); ++i) {
    if (i) s += ",";
    TString<unsigned short> name;
    d->GetElement(i)->GetName(name);
    if (!name.IsEmpty()) s += Narrow(name) + ":";
    s += ScriptValueText(d->GetElement(i));
  }
  return s + "}";
}

}  // namespace testsupport
