#include "zml/script/builtins/Builtins.h"

#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/builtins/AppKeyScripts.h"
#include "zml/script/builtins/BuiltinObjects.h"

namespace {

using Text = TString<unsigned short>;

// Attaches the global's script face and hangs it under the root.
void Publish(ScriptEngine& engine, IScriptObject* face) {
  face->Attach(&engine);
  engine.RegisterGlobal(face, Text());
}

void PublishHost(ScriptEngine& engine, ScriptHostObject* host) {
  host->AddRef();
  Publish(engine, host->Script());
  host->Release();  // the root holds it now
}

void Withdraw(ScriptEngine& engine, const char16_t* name) {
  IScriptObject* found = nullptr;
  if (!engine.FindGlobal(Text(W(name)), &found)) return;
  QorPtr<IScriptObject> global(found);
  engine.UnregisterGlobal(Text(W(name)));
  global->Detach(&engine);
}

}  // namespace

void MakeBuiltinGlobals(ScriptEngine& engine, IConsoleLog* log, ILanguageServices* languages, IWindowList* windows) {
  PublishHost(engine, new AppObject(&engine, windows));
  QorPtr<IScriptObject> user(NewScriptContainer());
  if (user) {
    user->SetName(Text(W(u"user")));
    Publish(engine, user.Get());
  }
  PublishHost(engine, new SystemObject(&engine));
  PublishHost(engine, new MathObject);
  PublishHost(engine, new ConsoleObject(log));
  PublishHost(engine, new LanguageObject(languages));
}

void DropBuiltinGlobals(ScriptEngine& engine) {
  {
    // No key script runs once the runtime ends, and none keeps the app alive.
    IScriptObject* found = nullptr;
    if (engine.FindGlobal(Text(W(u"app")), &found)) {
      QorPtr<IScriptObject> app(found);
      QorPtr<IAppKeyScripts> keys;
      if (app->QueryInterface(IID_AppKeyScripts, keys.Out(), true, nullptr) == kOk && keys)
        static_cast<AppKeyScripts*>(keys.Get())->Close();
    }
  }
  Withdraw(engine, u"language");
  Withdraw(engine, u"console");
  {
    // The timer is detached with its system object, and its thread ends
    // when the last reference to the system goes.
    IScriptObject* found = nullptr;
    if (engine.FindGlobal(Text(W(u"system")), &found)) {
      QorPtr<IScriptObject> system(found);
      engine.UnregisterGlobal(Text(W(u"system")));
      ScriptObjectList children;
      system->ListChildren(children, kScriptContainer, false);
      for (IScriptObject* c : children) c->Detach(&engine);
      ReleaseScriptObjects(children);
      system->Detach(&engine);
    }
  }
  Withdraw(engine, u"math");
  Withdraw(engine, u"user");
  Withdraw(engine, u"app");
}
