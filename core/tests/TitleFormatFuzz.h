// The title-format fuzz target's run (TitleFormatFuzz.cpp), shared by the
// titleformat_fuzz program and the core's suite, which also holds the
// playlist readers' target.
#pragma once

#include <cstddef>
#include <cstdint>

// Expands the template of one input over its records by every variable set;
// traps on what the run checks.
void TitleFormatFuzzRun(const uint8_t* data, size_t size);
