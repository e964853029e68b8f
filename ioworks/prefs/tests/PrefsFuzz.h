// The preference store's fuzz target (PrefsFuzz.cpp), shared by the
// prefs_fuzz program and the preference suite.
#pragma once

#include <cstddef>
#include <cstdint>

// One input as the settings folder of the running program (under the
// application-data folder the environment names): byte 0 picks where its
// other bytes stand (settings.xml; the backup alone; the backup behind a
// damaged settings.xml; the temporary file of an interrupted save beside a
// backup). The store loads; every section it holds is read with every
// getter; an item is set; it saves, and a new store loads the same words and
// numbers; it saves again, and the next store loads the same answers.
// Traps on what the run checks.
void PrefsFuzzRun(const uint8_t* data, size_t size);
