// The script language's own texts: messages of the object model, values,
// native methods and the interpreter, as scripts and skins have always seen
// them (spelling included), and the texts added for the guards.
#pragma once

#include "framework/foundation/TString.h"

namespace script_texts {

// The name of the arguments value of every call and run; one shared text, so
// the calls do not build it each time.
inline const TString<unsigned short>& ParamsName() {
  static const TString<unsigned short> name(W(u"params"));
  return name;
}

// Object model and values.
inline constexpr char16_t kNotAFunction[] = u"This is neither a compiled-in function nor a script.";
inline constexpr char16_t kAssignComplex[] = u"Unable to assign data to complex objects.";
inline constexpr char16_t kAssignFunction[] = u"Unable to assign a value to an internally implemented function!";
inline constexpr char16_t kNotWritableArray[] = u"Unable to modify non-writable array!";
inline constexpr char16_t kDuplicateChildren[] = u"Duplicate Script Children named %s\n";
inline constexpr char16_t kRemoveNonExistent[] = u"Attempt to remove non-existant child <%s>";
inline constexpr char16_t kNoTranslations[] = u"Error - no translations are available for this string.";
inline constexpr char16_t kChildOfItself[] = u"Unable to add an object to itself or to one of its own children.";
inline constexpr char16_t kDataNotWritable[] = u"Data item is not writable.";
inline constexpr char16_t kAddMemberReadOnly[] = u"Cannot add member to non-writable array.";
inline constexpr char16_t kIndexNonArray[] = u"Attempt to index non-array.";
inline constexpr char16_t kNoArrayValue[] = u"No array value named <%s>.";
inline constexpr char16_t kRemoveNonArray[] = u"Cannot remove an item from non-array.";
inline constexpr char16_t kRemoveBeyondEnd[] = u"Attempt to remove item beyond end of array.";
inline constexpr char16_t kAssignReadOnly[] = u"Unable to assign value to read-only object";
inline constexpr char16_t kOutsideNotScript[] = u"Text from outside the program cannot be run as a script.";
inline constexpr char16_t kOutsideNotObject[] = u"Text from outside the program cannot name an object.";
inline constexpr char16_t kSecretShown[] = u"(secret)";

// Native methods.
inline constexpr char16_t kObjectGone[] = u"Attatched object no longer exists.";
inline constexpr char16_t kInvalidParameters[] = u"Invalid Parameters. See Help()";

}  // namespace script_texts
