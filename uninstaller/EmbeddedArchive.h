// EmbeddedArchive: the archive the uninstaller carries after its executable image, found through the
// trailer at the end of the program file and checked with its CRC-32/MPEG-2
// (framework/foundation/InstallerTrailer.h). Only the trailer and the archive's bytes are read, so a
// length that names more than the file holds reads nothing outside it.
//
// Threading: a pure function of the file.
#pragma once

#include <string>

// The archive's bytes of the program file at path; false when the file cannot be read, is not longer
// than the trailer, lacks the trailer's magic, names more archive bytes than stand before the trailer,
// or the bytes' CRC differs from the stored one.
bool ReadEmbeddedArchive(const std::string& path, std::string* archive);
