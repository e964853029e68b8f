// The test sheet: every drawing operation of a surface, one tile each, on a checkered ground so that
// blends show. The sheet test pins each tile by a checksum; the sheet tool writes it as a PNG for a
// person to look at (surface_sheet <file.png>).
#pragma once

#include <cstdint>
#include <vector>

#include "surface/ISurface.h"

namespace sheet {

constexpr int32_t kTile = 64;
constexpr int32_t kColumns = 8;
constexpr int32_t kRows = 4;
constexpr int32_t kWidth = kTile * kColumns;
constexpr int32_t kHeight = kTile * kRows;

struct Tile {
  const char* name;
  void (*draw)(ISurface* sheet, ISurface* helper);  // within the tile: origin and clip set to it
};

const std::vector<Tile>& Tiles();

// Draws the whole sheet onto a 32-bit surface of kWidth x kHeight; false when a helper surface
// could not be made.
bool Draw(ISurface* sheet);

}  // namespace sheet
