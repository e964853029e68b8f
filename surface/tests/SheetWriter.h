// The programs that write a sheet for a person to look at (surface_sheet, surface_font_sheet): the
// framework bound to the test configuration, a 32-bit surface of the sheet's size from the
// library's factory, the sheet drawn on it and written as a PNG to the one argument.
#pragma once

#include <cstdint>

#include "surface/ISurface.h"

// The program's exit code: 0 written, 1 failed (said on standard error), 2 wrong arguments.
int WriteSheetProgram(int argc, char** argv, const char* program, int32_t width, int32_t height, bool alpha,
                      bool (*draw)(ISurface* sheet));
