// A module's information properties ("modulename", "moduledescription",
// "modulecopyright", "moduleversion") and the rows that answer them in a
// module's property table.
#pragma once

#include "audio/system/modulebase/PropertyTable.h"

struct ModuleInfo {
  const char16_t* name;         // "modulename": also the name of the settings section
  const char16_t* description;  // "moduledescription"
  const char16_t* copyright;    // "modulecopyright"
  double version;               // "moduleversion"
};

// Getters of the four rows, for any module that has Info().
template <class Owner>
int GetModuleName(Owner& owner, PropertyValue& v) {
  return v.textOut->Assign(W(owner.Info().name)) ? kOk : kErrOutOfMemory;
}
template <class Owner>
int GetModuleDescription(Owner& owner, PropertyValue& v) {
  return v.textOut->Assign(W(owner.Info().description)) ? kOk : kErrOutOfMemory;
}
template <class Owner>
int GetModuleCopyright(Owner& owner, PropertyValue& v) {
  return v.textOut->Assign(W(owner.Info().copyright)) ? kOk : kErrOutOfMemory;
}
template <class Owner>
int GetModuleVersion(Owner& owner, PropertyValue& v) {
  v.real = owner.Info().version;
  return kOk;
}

// The help texts a module lists the four rows with.
struct ModuleInfoHelp {
  const char16_t* name;
  const char16_t* description;
  const char16_t* copyright;
  const char16_t* version;
};
inline constexpr ModuleInfoHelp kModuleInfoHelp = {
    u"the name of this audio component", u"the human readable name of this audio component",
    u"the owner of the copyright of this audio component", u"the revision number of this audio component"};
inline constexpr ModuleInfoHelp kModuleInfoNoHelp = {u"", u"", u"", u""};
// Answered, but not listed.
inline constexpr ModuleInfoHelp kModuleInfoUnlisted = {nullptr, nullptr, nullptr, nullptr};

// The four rows, first in a module's table:
//   const PropertyRow<Mp3Decoder> kRows[] = {ZB_MODULE_INFO_ROWS(Mp3Decoder, kModuleInfoNoHelp), ...};
// clang-format off
#define ZB_MODULE_INFO_ROWS(Owner, help)                                                                      \
  {kPropModuleInfo | kPropString, u"modulename", (help).name, &GetModuleName<Owner>},                         \
  {kPropModuleInfo | kPropString, u"moduledescription", (help).description, &GetModuleDescription<Owner>},    \
  {kPropModuleInfo | kPropString, u"modulecopyright", (help).copyright, &GetModuleCopyright<Owner>},          \
  {kPropModuleInfo | kPropDouble, u"moduleversion", (help).version, &GetModuleVersion<Owner>}
// clang-format on

// For objects that answer the information names without a table (an output
// device's own properties): kErrNotFound for any other name.
int ModuleInfoString(const ModuleInfo& info, const unsigned short* name, TString<unsigned short>* out);
int ModuleInfoDouble(const ModuleInfo& info, const unsigned short* name, double* out);
// Appends the four rows without help text.
int AppendModuleInfoRows(PropertyList* list);
