// The work behind IFileAssociations (its header gives the layout): the
// registry store's keys of an association, and the desktop's files that
// follow them.
//
// Threading: no state; the registry store and the desktop's files are read
// afresh by every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/TString.h"

namespace file_associations {

// 1 to 16 ASCII letters and digits.
bool IsValidExtension(const TString<unsigned short>& extension);

// What a registration writes besides the extension (all UTF-8).
struct Program {
  std::string executable;
  std::string openName;  // the verbs' names in the language; empty: none
  std::string addName;
};

// The registry's side, as IFileAssociations::SetAssociation answers it.
int Register(const std::string& extension, uint32_t verbs, const std::string& description, const Program& program);
int Unregister(const std::string& extension);
// The verbs the player holds for the extension, 0 when none.
uint32_t Query(const std::string& extension);

// The extensions whose keys belong to the player, in the store's order.
std::vector<std::string> HeldExtensions();

// The desktop's side after the extension was registered (added) or
// unregistered: the entry lists the MIME types of the extensions held, and
// the defaults gain or lose the types of this one. False when a file could
// not be written.
bool ExportToDesktop(const std::string& extension, bool added, const Program& program);
// The application entry's text for the program and MIME types.
std::string DesktopEntryText(const Program& program, const std::vector<std::string>& mimeTypes);

// The desktop's id of the player's entry.
inline constexpr char kDesktopId[] = "zimbrel2.desktop";

}  // namespace file_associations
