// ButtonBase: the base of element kinds built on the toolkit's button (the knob, the position
// button, the scrollbar and its arrows, the markup engine's buttons). Made with the implementation
// ID IID_Button, it has a ButtonElement made below itself in the same outer object, which handles
// the pointer and the fades; the kind draws the faces (DrawFace) and may take the pointer input
// first. ButtonBaseOf<Face> serves a kind whose interface extends IButton (IRadialKnob, ...).
//
// Answers: IButton and IElement for this object (a Face other than IButton is added by the kind);
// slots 37 to 43 and 45 go to the next IButton below this one (QueryInterface with after = this)
// and answer 0, false or -1 (SetState, SetMode) when there is none; DrawFace answers false.
//
// Threading and ownership: as ElementBase.
#pragma once

#include "toolkit/IButton.h"
#include "toolkit/element/ElementBase.h"

template <class Face>
class ButtonBaseOf : public ElementBaseOf<Face> {
 public:
  explicit ButtonBaseOf(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance)
      : ElementBaseOf<Face>(&IID_Button, outer, create) {}
  // A kind built over another button kind (the markup's fill bar over the position button) makes
  // that kind below itself instead of the plain button.
  ButtonBaseOf(const Guid* implementation, IQorObject* outer) : ElementBaseOf<Face>(implementation, outer) {}

  void* GetInterface(const Guid& iid) override {
    if (iid == IID_Button || iid == IID_Element) return static_cast<IButton*>(this);
    return nullptr;
  }

  // The next IButton below this object (not counted): the toolkit's button unless a kind lies
  // between; null without one.
  IButton* Below() {
    IExtensionHost* host = this->Host();
    void* below = nullptr;
    if (!host || host->QueryInterface(IID_Button, &below, false, static_cast<IButton*>(this)) != kOk) return nullptr;
    return static_cast<IButton*>(below);
  }
  // The outermost face of the outer object for iid (not counted), null when nobody answers it.
  template <class I>
  I* OuterFace(const Guid& iid) {
    IExtensionHost* host = this->Host();
    void* face = nullptr;
    if (!host || host->QueryInterface(iid, &face, false, nullptr) != kOk) return nullptr;
    return static_cast<I*>(face);
  }

  int32_t SetStateCount(int32_t count) override {
    IButton* b = Below();
    return b ? b->SetStateCount(count) : 0;
  }
  int32_t GetStateCount() override {
    IButton* b = Below();
    return b ? b->GetStateCount() : 0;
  }
  bool SetTransitionDuration(int32_t fromState, int32_t fromFace, int32_t toState, int32_t toFace,
                             int32_t ms) override {
    IButton* b = Below();
    return b && b->SetTransitionDuration(fromState, fromFace, toState, toFace, ms);
  }
  void SetFadeDuration(int32_t ms) override {
    if (IButton* b = Below()) b->SetFadeDuration(ms);
  }
  int32_t GetState() override {
    IButton* b = Below();
    return b ? b->GetState() : 0;
  }
  int32_t SetState(int32_t state, bool animate) override {
    IButton* b = Below();
    return b ? b->SetState(state, animate) : -1;
  }
  int32_t SetMode(int32_t mode) override {
    IButton* b = Below();
    return b ? b->SetMode(mode) : -1;
  }
  bool DrawFace(ISurface*, const ButtonFadeState*) override { return false; }
  int32_t Reserved(int32_t a, int32_t b, int32_t c, int32_t d) override {
    IButton* below = Below();
    return below ? below->Reserved(a, b, c, d) : 0;
  }
};

using ButtonBase = ButtonBaseOf<IButton>;
