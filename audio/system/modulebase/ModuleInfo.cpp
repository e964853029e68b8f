/*
 * Answers a module's information properties by name straight from its ModuleInfo, and lists the
 * same four names for enumeration with empty help texts.
 */
#include "audio/system/modulebase/ModuleInfo.h"

int ModuleInfoString(const ModuleInfo& info, const unsigned short* name, TString<unsigned short>* out) {
  const char16_t* value = nullptr;
  if (NameIs(name, u"modulename"))
    value = info.name;
  else if (NameIs(name, u"moduledescription"))
    value = info.description;
  else if (NameIs(name, u"modulecopyright"))
    value = info.copyright;
  if (!value) return kErrNotFound;
  // A null out just asks whether the name is known: kOk without copying anything.
  if (out && !out->Assign(W(value))) return kErrOutOfMemory;
  return kOk;
}

int ModuleInfoDouble(const ModuleInfo& info, const unsigned short* name, double* out) {
  if (!NameIs(name, u"moduleversion")) return kErrNotFound;
  if (out) *out = info.version;
  return kOk;
}

int AppendModuleInfoRows(PropertyList* list) {
  int rc = AppendProperty(list, kPropModuleInfo | kPropString, u"modulename", u"");
  // The first failure skips the remaining rows and is the answer; rows appended before it are not
  // taken back here.
  if (rc == kOk) rc = AppendProperty(list, kPropModuleInfo | kPropString, u"moduledescription", u"");
  if (rc == kOk) rc = AppendProperty(list, kPropModuleInfo | kPropString, u"modulecopyright", u"");
  if (rc == kOk) rc = AppendProperty(list, kPropModuleInfo | kPropDouble, u"moduleversion", u"");
  return rc;
}
