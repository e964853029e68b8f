// surface_sheet <file.png>: draws the test sheet of every drawing operation and writes it as a PNG.
#include "surface/tests/SheetWriter.h"
#include "surface/tests/TestSheet.h"

int main(int argc, char** argv) {
  return WriteSheetProgram(argc, argv, "surface_sheet", sheet::kWidth, sheet::kHeight, true, &sheet::Draw);
}
