#pragma once
// DebugSink: where the system's debug trace lines go (the chain swaps of the media chain and the like).
//
// The environment variable ZB2_DEBUG decides, read at every line: "1" writes each line to standard
// error; "file:<path>" appends it to that file (created owner-only when missing), so a test can read
// back what every library of the process wrote; unset or any other value drops the line.
//
// Threading: any thread. A line goes out in one write of an appending descriptor, so lines of several
// threads (and of the several libraries that link this layer) never mix.

namespace platform {

// Writes text followed by a line feed when the sink is enabled.
void DebugLine(const char* text);

// Whether ZB2_DEBUG enables the sink now.
bool DebugSinkEnabled();

}  // namespace platform
