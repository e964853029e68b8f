// Test doubles for the code that draws list items from looks (with testsupport/surface/RecordingFont.h):
// an image style that fills its rectangle with one colour in the states it draws in and counts its
// draws; and an element kind whose state word the test sets (disabled). Each lives in its test:
// counted, never deleted by its count.
#pragma once

#include <cstdint>
#include <vector>

#include "surface/ISurface.h"
#include "toolkit/element/ElementBase.h"
#include "zml/markup/IZmlImageStyle.h"

namespace testsupport {

class FillStyle final : public IZmlImageStyle {
 public:
  // colour: drawn in the states of states (normal 1, hover 2, hit 4); transparent: what the style
  // reports of itself.
  explicit FillStyle(uint32_t colour, bool transparent = false, uint32_t states = 7)
      : m_colour(colour), m_transparent(transparent), m_states(states) {}

  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return -15;
  }
  int AddRef() override { return 2; }
  int Release() override { return 1; }
  int32_t Reserved() override { return -1; }
  bool Draw(const TRect* rect, ISurface* surface, uint32_t states, const ZmlDrawState*, float) override {
    if (!(states & m_states)) return false;
    ++draws;
    lastSize = TPoint{rect->right - rect->left, rect->bottom - rect->top};
    const TRectF area{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
    return surface->FillRect(&area, m_colour, 15, 0, 256, false, nullptr);
  }
  bool IsTransparent() override { return m_transparent; }
  TString<unsigned short>& GetName(TString<unsigned short>& out) override { return out; }
  void SetName(const unsigned short*) override {}
  void CopyFrom(IZmlImageStyle*) override {}
  int32_t GetElements(TArray<IZmlDrawingElement*>* out) override {
    if (out) out->RemoveAll();
    return 0;
  }
  int32_t CountElements(uint32_t states) override { return (states & m_states) ? 1 : 0; }

  int draws = 0;
  TPoint lastSize{0, 0};

 private:
  uint32_t m_colour;
  bool m_transparent;
  uint32_t m_states;
};

// A toolkit element (made through the framework) whose state word carries what the test sets.
class StateElement final : public ElementBase {
 public:
  explicit StateElement(IQorObject* outer) : ElementBase(&IID_Element, outer) {}
  intptr_t QueryInfo(int32_t code, void* buffer, int32_t bytes) override {
    if (code == kInfoFlags) return static_cast<intptr_t>(stateWord);
    return ElementBase::QueryInfo(code, buffer, bytes);
  }
  uint32_t stateWord = 0;
};

}  // namespace testsupport
