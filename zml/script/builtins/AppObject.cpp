#include "zml/script/ScriptDataObject.h"
#include "zml/script/builtins/BuiltinObjects.h"

AppObject::AppObject() : ScriptHostObject(u"app", u"App") {
  QorPtr<IScriptObject> interfaces(NewScriptValue());
  if (!interfaces) return;
  interfaces->SetName(TString<unsigned short>(W(u"interfaces")));
  Container()->AddChild(interfaces.Get());
}
