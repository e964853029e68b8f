/*
 * Builds the script object named system around a timer child, holding one reference to the timer
 * from construction until the destructor releases it.
 */
#include "zml/script/IScriptEngine.h"
#include "zml/script/builtins/BuiltinObjects.h"

SystemObject::SystemObject(IScriptEngine* engine)
    : ScriptHostObject(u"system", u"Script System Object"), m_timer(new ScriptTimer(engine)) {
  m_timer->AddRef();
  Container()->AddChild(m_timer->Script());
  m_timer->Script()->Attach(engine);
  Script()->SetReadOnly(true);
}

SystemObject::~SystemObject() { m_timer->Release(); }

void SystemObject::DetachTimer(IScriptEngine* engine) { m_timer->Script()->Detach(engine); }
