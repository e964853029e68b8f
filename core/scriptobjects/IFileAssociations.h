// IFileAssociations: the player's associations with file-name extensions,
// kept in the registry store's classes root in the system's association
// layout and exported to the desktop. The face the core's class object hands
// out for KIND_FilesScriptObject (no interface ID of its own); the same
// object is the script object "files".
//
// Layout, for an extension E given without its dot (texts UTF-8):
//   Zimbrel2.E.File             default "<description> (Zimbrel 2)", else
//                               "E File (Zimbrel 2)"; "EditFlags" binary
//                               00 00 01 00
//     DefaultIcon               default "<executable>,0"
//     shell                     default "Open" with the open verb, else "Add"
//       Open, Add               default the verb's name in the language
//         Command               default "\"<executable>\" \"%1\"", and for
//                               Add "\"<executable>\" -add \"%1\""
//   .E                          default "Zimbrel2.E.File"; "Zimbrel2_Old" the
//                               default it had before (type and bytes) while
//                               the association stands
// An extension key belongs to the player when its default is text beginning
// with "zimbrel2." (without regard to case).
//
// The desktop's side: an application entry "zimbrel2.desktop" in the user's
// data folder (the open command, and the add command as its action "Add")
// that lists the MIME types of every extension the player holds, and the
// player made the first default application of those types in the user's
// mimeapps.list. Removing an association takes back what it added: the
// types no other extension of the player still has leave the defaults, and
// the entry goes with the last association.
//
// Extensions are 1 to 16 ASCII letters and digits.
//
// Threading: no lock of its own; the registry store serialises each change.
// Calls run on the calling script's thread (the GUI thread).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

// The verbs of an association; 0 is none.
enum FileVerb : uint32_t { kFileVerbOpen = 1, kFileVerbAdd = 2 };

class IFileAssociations : public IQorObject {
 public:
  // 3: the program the commands and the icon name. 0.
  virtual int SetExecutablePath(const TString<unsigned short>& path) = 0;
  // 4: verbs 0 removes the association, any other set makes or renews it
  // (an empty description means none). 0; kErrInvalidParameter for an
  // extension that is no 1 to 16 letters and digits, or an executable path
  // no desktop entry can hold (a control character); kErrNotInitialized to
  // make one without an executable path; kErrPermissionDenied (-25) when a
  // registry change fails or, for a removal, when the player held no such
  // association; kErrWriteFailed when the registry was changed but the
  // desktop's files could not be.
  virtual int SetAssociation(const TString<unsigned short>& extension, uint32_t verbs,
                             const TString<unsigned short>& description) = 0;
  // 5: the verbs held, 0 when the extension does not belong to the player;
  // kErrInvalidParameter for an invalid extension.
  virtual int GetAssociation(const TString<unsigned short>& extension) = 0;

 protected:
  ~IFileAssociations() = default;
};
