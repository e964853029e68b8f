// Canvas: the toolkit's shadow element (ICanvas.h), the factory's answer to IID_Canvas: an element
// kind over a plain element that rebuilds its shadow at every attach (notification 2) and blits it
// through a table of black with rising alpha when it is drawn.
//
// The shadow: the region's bounds (l, t, r, b) give an 8-bit surface r x b, cleared to 0, with
// (l + 12, t + 12, r - 12, b - 12) set to 128 and the whole blurred by a box of 12: the shadow's
// edge fades over the 12 pixels its inner rectangle keeps from the region's.
//
// Threading: the shadow is built and drawn on the window thread alone.
#pragma once

#include <cstdint>

#include "toolkit/ICanvas.h"
#include "toolkit/element/ElementBase.h"

class Canvas final : public ElementBase {
 public:
  using ElementBase::ElementBaseOf;
  ~Canvas() override;

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;

  // The shadow as last built (null before the first attach), not counted: for the tests.
  ISurface* Shadow() const { return m_shadow; }

 private:
  void Rebuild();

  uint32_t m_table[256] = {};
  ISurface* m_shadow = nullptr;
};
