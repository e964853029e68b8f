// Objects of the markup module's script language for suites that run scripts: a new object of one
// of its classes, and a named plain script object.
#pragma once

#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptObject.h"

namespace testsupport {

// A new object of the markup module's class, counted once; empty when none is made.
template <class I>
QorPtr<I> MakeScriptPart(const Guid& clsid) {
  void* out = nullptr;
  QorClient::CreateInstance(CLSID_ZmlModule, clsid, &out, nullptr);
  return QorPtr<I>(static_cast<I*>(out));
}

inline QorPtr<IScriptObject> NewScriptObject(const char* name) {
  QorPtr<IScriptObject> object = MakeScriptPart<IScriptObject>(CLSID_ScriptObject);
  if (object) object->SetName(Wide(name));
  return object;
}

}  // namespace testsupport
