// Placement: the IPlacement object, a named dock point (see IPlacement.h), and the fields the docking
// operations (Docking.h) work on. Everything but the count and the fields Set stores changes under
// the toolkit lock only.
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"
#include "toolkit/IPlacement.h"

class Element;

// {8C51E0D2-4B7A-4F96-A3E1-2D6B9F04C7A8}: the record itself (a Placement*), for the toolkit's own use.
inline constexpr Guid IID_PlacementRecord = {
    0x8C51E0D2, 0x4B7A, 0x4F96, {0xA3, 0xE1, 0x2D, 0x6B, 0x9F, 0x04, 0xC7, 0xA8}};

enum PlacementKind : int32_t { kPlacementSlave = 0, kPlacementMaster = 2 };

class Placement final : public QorObject<Placement, IPlacement> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IPlacement>(IID_Placement), Face::Of<IPlacement>(IID_DockPoint),
                                    Face::Of<Placement>(IID_PlacementRecord)};

  Placement() = default;

  // The record behind a face of this toolkit (uncounted); null for anything else.
  static Placement* From(IPlacement* face);

  bool Set(const unsigned short* name, double offsetX, double offsetY, double alignX, double alignY,
           bool master) override;
  bool IsMaster() override { return kind == kPlacementMaster; }
  bool GetOffset(TPoint* out, IPlacement* other, bool reuse) override;

  TString<unsigned short> name;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  double alignX = 0;
  double alignY = 0;
  Placement* partner = nullptr;  // the point this one is docked to; not counted
  TPoint resolved{0, 0};         // the position last resolved ...
  TRect cached{0, 0, 0, 0};      // ... from this rectangle
  bool resolvedOnce = false;
  int32_t key = 0;  // given when the point is added to an element
  int32_t kind = kPlacementSlave;
  Element* owner = nullptr;  // not counted
  uintptr_t monitor = 0;     // a monitor corner's monitor handle

 private:
  friend QorObject;
  ~Placement() = default;
};
