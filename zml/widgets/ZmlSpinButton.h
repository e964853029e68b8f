// ZmlSpinButton: the window type "SpinButton", the rotary knob of skins (volume, balance,
// equaliser knobs): a markup window over the toolkit's radial knob (IRadialKnob), which keeps the
// position and turns drags into turns (by the pointer's angle or by its travel times the
// sensitivity). The window draws its image turned by the knob's angle, raises "OnQueryPosChange",
// "OnPosChange" ($params[0]["int"], ["real"]) and "OnPosFinalized", and gives scripts the six knob
// methods (Get/SetRealPos, Get/SetIntPos, GetMin, GetMax) beside the 42 window methods.
//
// Threading, ownership: as ZmlWindowCore; the position is the knob's.
#pragma once

#include "toolkit/IRadialKnob.h"
#include "zml/widgets/ZmlButtonKind.h"

class ZmlSpinButton final : public ZmlButtonKindOf<IRadialKnob> {
 public:
  explicit ZmlSpinButton(IQorObject* outer);

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  int32_t Notify(int32_t code, intptr_t value) override;

  TPoint* GetCentre(TPoint* out) override;
  int32_t GetValue() override;
  bool SetPosition(double position) override;
  bool SetValue(int32_t value) override;
  double GetPosition() override;
  bool DrawKnob(ISurface* target, const KnobDrawState* state) override;

  // The look's parameters at real position r: the angle turned from start to stop degrees beyond
  // the window's own, the time a full cycle per 360 degrees, the placement position r.
  static ZmlDrawState Turned(ZmlDrawState look, double start, double stop, double r);

 private:
  IRadialKnob* Knob() { return Lower(); }
};
