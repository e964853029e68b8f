/*
 * Connects a toolkit radial knob with a skin's attributes, image and scripts. Configure turns the
 * attributes into element properties; DrawKnob reads the two angles back from them and turns the
 * image to the position the toolkit passes in. Notify translates the knob's value notices into
 * script events and returns the script's verdict. The position itself stays in the knob below,
 * which the methods at the end ask through Knob().
 */
#include "zml/widgets/ZmlSpinButton.h"

#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/widgets/ZmlFillBar.h"
#include "zml/widgets/ZmlPositionMethods.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using Text = TString<unsigned short>;

// An integer attribute, or fallback when it is absent or not a number.
int32_t IntegerAttribute(IXmlElement* element, const char* name, int32_t fallback) {
  const Text text = ZmlAttributeText(element, name);
  int32_t value = 0;
  // The parsed value counts only when ReadTextLong answers above 0; anything else gives the
  // fallback.
  return !text.IsEmpty() && ReadTextLong(text, &value) > 0 ? value : fallback;
}

// An absent attribute reads as empty text and so counts as false; "TRUE" and "true" both count as
// true.
bool IsTrue(IXmlElement* element, const char* name) {
  return CompareTextWithA(ZmlAttributeText(element, name), "true", TextCase::Ignore) == 0;
}

}  // namespace

ZmlSpinButton::ZmlSpinButton(IQorObject* outer)
    : ZmlButtonKindOf<IRadialKnob>(&IID_RadialKnob, IID_RadialKnob, outer) {}

int ZmlSpinButton::Build() {
  const int rc = ZmlWindowOf<ButtonBaseOf<IRadialKnob>>::Build(u"ZMLSpinButton");
  // One exit for two cases: a failed build returns its error, while a window without a script
  // object returns kOk, with no methods registered.
  if (rc != kOk || !Script()) return rc;
  Script()->SetReadOnly(false);
  zml_position_methods::Register<IRadialKnob>(Script(), this, u"/zml/help/spinbutton.", false);
  zml_window_methods::Register(this);
  return kOk;
}

// Without a definition or its property element the knob keeps its present properties. Otherwise
// each one but the sensitivity is written even when its attribute is absent, so no value from an
// earlier configuration survives: angles fall back to 0 and 360, the range to 0 and 65535.
void ZmlSpinButton::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition*) {
  if (!definition) return;
  AddDockPoints(definition);
  BindScripts(definition);
  IXmlElement* element = definition->GetPropertyElement();
  if (!element) return;
  zml_properties::SetInteger(this, "radialknob", IsTrue(element, "radial") ? 1 : 0);
  // A sensitivity of 0 or below leaves the toolkit-wide one in force.
  const int32_t sensitivity = IntegerAttribute(element, "sensitivity", 0);
  if (sensitivity > 0) zml_properties::SetInteger(this, "knobsensitivity", sensitivity);
  zml_properties::SetInteger(this, "radialstartangle", IntegerAttribute(element, "radialstartangle", 0));
  zml_properties::SetInteger(this, "radialstopangle", IntegerAttribute(element, "radialstopangle", 360));
  zml_properties::SetInteger(this, "posbutton_min", IntegerAttribute(element, "min_val", 0));
  zml_properties::SetInteger(this, "posbutton_max", IntegerAttribute(element, "max_val", 65535));
  zml_properties::SetInteger(this, "posbutton_wrap", ZmlFillBar::Allows(ZmlAttributeText(element, "wrap")) ? 1 : 0);
}

ZmlDrawState ZmlSpinButton::Turned(ZmlDrawState look, double start, double stop, double r) {
  // With a window angle of 10, start 30, stop 330 and r 0.5 the angle is 10 + 30 + 150 = 190 and
  // the time 190 / 360, about 0.53. A stop below the start turns the image the other way. r is not
  // clamped here.
  const double angle = look.angle + start + (stop - start) * r;
  look.angle = static_cast<float>(angle);
  look.time = static_cast<float>(angle * (1.0 / 360.0));
  look.position = static_cast<float>(r);
  return look;
}

bool ZmlSpinButton::DrawKnob(ISurface* target, const KnobDrawState* state) {
  if (!state) return false;
  // Read at each draw, so a changed property shows at the next one; the defaults match those of
  // Configure.
  const double start = zml_properties::Integer(this, "radialstartangle", 0);
  const double stop = zml_properties::Integer(this, "radialstopangle", 360);
  const ZmlDrawState look = Turned(DrawState(), start, stop, state->position);
  return DrawLook(target, ContentRect(), nullptr, look);
}

int32_t ZmlSpinButton::Notify(int32_t code, intptr_t value) {
  using Base = ZmlWindowOf<ButtonBaseOf<IRadialKnob>>;
  // With a script object these three codes end here and don't reach the base; without one they are
  // passed on like the rest.
  if (Script() && (code == kNotifyValueProposed || code == kNotifyValueChanged || code == kNotifyValueFinal)) {
    Text result;
    bool found = false;
    if (code == kNotifyValueProposed) {
      // The knob has stored the position already: the answer only decides whether
      // "OnPosChange" follows.
      RunEventScript("OnQueryPosChange", nullptr, &result, &found);
      // A script that isn't there or gives no result counts as consent; only an answer that Allows
      // rejects returns 0.
      return !found || ZmlFillBar::Allows(result) ? 1 : 0;
    }
    if (code == kNotifyValueFinal) {
      RunEventScript("OnPosFinalized", nullptr);
      return 1;
    }
    QorPtr<IScriptObject> position =
        zml_values::NamedTexts({{u"int", zml_values::Format("%d", static_cast<int32_t>(value))},
                                {u"real", zml_values::Format("%g", GetPosition())}});
    QorPtr<IScriptObject> params = zml_values::Objects({position.Get()});
    RunEventScript("OnPosChange", CallerWith(params.Get()).Get());
    return 1;
  }
  if (code == kNotifyAttached) ApplyButtonAttributes(true);
  return Base::Notify(code, value);
}

// Half the content size in whole pixels: 51 by 40 gives 25, 20. The size starts at zero, so a
// query that fills in nothing gives 0, 0.
TPoint* ZmlSpinButton::GetCentre(TPoint* out) {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  *out = TPoint{size.x / 2, size.y / 2};
  return out;
}
// This and the three methods below answer 0 or false when there is no knob underneath.
int32_t ZmlSpinButton::GetValue() {
  IRadialKnob* k = Knob();
  return k ? k->GetValue() : 0;
}
bool ZmlSpinButton::SetPosition(double position) {
  IRadialKnob* k = Knob();
  return k && k->SetPosition(position);
}
bool ZmlSpinButton::SetValue(int32_t value) {
  IRadialKnob* k = Knob();
  return k && k->SetValue(value);
}
double ZmlSpinButton::GetPosition() {
  IRadialKnob* k = Knob();
  return k ? k->GetPosition() : 0.0;
}
