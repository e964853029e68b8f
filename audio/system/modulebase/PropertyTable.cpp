/*
 * The parts of the property table that need no owner type: matching a name and appending a listed
 * row.
 */
#include "audio/system/modulebase/PropertyTable.h"

#include "framework/foundation/PathUtils.h"

bool NameIs(const unsigned short* name, const char16_t* expected) {
  return name && CompareTextW(name, W(expected), false) == 0;
}

int AppendProperty(PropertyList* list, uint32_t flags, const char16_t* name, const char16_t* help) {
  if (!list) return kErrInvalidParameter;
  PropertyInfo* row = list->AppendNew();
  if (!row) return kErrOutOfMemory;
  row->flags = flags;
  // On failure the row just appended stays in the list.
  if (!row->name.Assign(W(name)) || !row->help.Assign(W(help))) return kErrOutOfMemory;
  return kOk;
}
