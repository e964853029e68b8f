// The script methods of the markup windows that hold a position (the fill bar over the toolkit's
// position button, the spin button over its radial knob): GetRealPos, GetIntPos, SetRealPos,
// SetIntPos, GetMin, GetMax and, where the window lets scripts change its range, SetMin and
// SetMax. Slider is the toolkit face that keeps the position (IPositionButton, IRadialKnob); the
// range is its element properties "posbutton_min" and "posbutton_max".
//
// SetRealPos refuses a value outside 0 to 1 (-3); SetIntPos hands the value to the slider, which
// leaves the position as it is outside the range or at the current value, and answers 0 either
// way. The setters raise no event.
#pragma once

#include <cstdint>

#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TString.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlScriptValues.h"

namespace zml_position_methods {

template <class Slider>
Slider* SliderOf(const ScriptCallContext* context) {
  return reinterpret_cast<Slider*>(context->context);
}

// GetMin and GetMax, SetMin and SetMax by the property in the selector (0 min, 1 max).
inline const char* RangeProperty(int32_t selector) { return selector ? "posbutton_max" : "posbutton_min"; }

template <class Slider>
int GetRealPos(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  zml_values::SetResult(context, zml_values::Format("%g", SliderOf<Slider>(context)->GetPosition()));
  return kOk;
}

template <class Slider>
int GetIntPos(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  zml_values::SetResult(context, zml_values::Format("%d", SliderOf<Slider>(context)->GetValue()));
  return kOk;
}

template <class Slider>
int SetRealPos(ScriptCallContext* context) {
  double position = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("D"), &position) < 0) return kScriptBadArguments;
  if (!(position >= 0.0 && position <= 1.0)) return kScriptBadArguments;
  SliderOf<Slider>(context)->SetPosition(position);
  return kOk;
}

template <class Slider>
int SetIntPos(ScriptCallContext* context) {
  int32_t value = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("I"), &value) < 0) return kScriptBadArguments;
  SliderOf<Slider>(context)->SetValue(value);
  return kOk;
}

template <class Slider>
int GetRange(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  const int32_t v =
      zml_properties::Integer(SliderOf<Slider>(context), RangeProperty(context->selector), 0);
  zml_values::SetResult(context, zml_values::Format("%d", v));
  return kOk;
}

template <class Slider>
int SetRange(ScriptCallContext* context) {
  int32_t value = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("I"), &value) < 0) return kScriptBadArguments;
  zml_properties::SetInteger(SliderOf<Slider>(context), RangeProperty(context->selector), value);
  return kOk;
}

// Registers the methods on the window's script object, each with the help key helpPrefix
// followed by its name; SetMin and SetMax only when rangeSetters.
template <class Slider>
void Register(IScriptObject* script, Slider* slider, const char16_t* helpPrefix, bool rangeSetters) {
  struct Method {
    const char16_t* name;
    ScriptMethodCallback callback;
    int32_t selector;
    bool setter;
  };
  const Method methods[] = {
      {u"GetRealPos", &GetRealPos<Slider>, 0, false}, {u"GetIntPos", &GetIntPos<Slider>, 0, false},
      {u"SetRealPos", &SetRealPos<Slider>, 0, false}, {u"SetIntPos", &SetIntPos<Slider>, 0, false},
      {u"GetMin", &GetRange<Slider>, 0, false},       {u"SetMin", &SetRange<Slider>, 0, true},
      {u"GetMax", &GetRange<Slider>, 1, false},       {u"SetMax", &SetRange<Slider>, 1, true},
  };
  auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return;
  for (const Method& m : methods) {
    if (m.setter && !rangeSetters) continue;
    const TString<unsigned short> name{W(m.name)};
    TString<unsigned short> help{W(helpPrefix)};
    help += name;
    container->RegisterMethod(name, help, true, m.callback, script, reinterpret_cast<intptr_t>(slider), m.selector);
  }
}

}  // namespace zml_position_methods
