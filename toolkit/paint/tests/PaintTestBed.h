// What the painting tests and the benchmark share: elements that paint a colour, made through the
// toolkit's factory, attached above their parent.
#pragma once

#include <gtest/gtest.h>

#include "testsupport/toolkit/PaintingKind.h"
#include "toolkit/element/tests/ElementTestBed.h"

namespace painttest {

inline testsupport::PaintingKind* NewPainting(uint32_t colour, testsupport::PaintingKind::Shape shape = nullptr) {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<testsupport::PaintingKind, testsupport::PaintingKind>(
                     &out, nullptr, &elementtest::LocalCreate, colour, shape)));
  return static_cast<testsupport::PaintingKind*>(out);
}

// Attaches child to parent at rect (parent coordinates), shown, with the extra flags (transparent
// 4, non-drawing 0x2000), above the parent and the children attached before it (layer type 3).
inline bool Attach(IElement* child, IElement* parent, TRect rect, uint32_t flags = 0) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.attachFlags = 3;
  record.flags = kFlagVisible | flags;
  return child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

}  // namespace painttest
