// surface_font_sheet <file.png>: draws the font sheet (both kinds of font, several sizes and
// styles, the layout in boxes) and writes it as a PNG.
#include "surface/fonts/tests/FontSheet.h"
#include "surface/tests/SheetWriter.h"

int main(int argc, char** argv) {
  return WriteSheetProgram(argc, argv, "surface_font_sheet", fontsheet::kWidth, fontsheet::kHeight, false,
                           &fontsheet::Draw);
}
