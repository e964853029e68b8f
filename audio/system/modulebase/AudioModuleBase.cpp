/*
 * Creates modules and settings pages from a library's class table and supplies the parts modules
 * share: "MediaSystem" error codes, module information, sink registrations and pins. A request
 * enters at ModuleLibraryFactory, which finds the table row for a class ID; the ModuleClassObject
 * it returns then builds the module or the page. Constructing a module registers the error texts,
 * and the base code stored then is what MediaSystemError counts down from. Pins keep no stream
 * state here and pass requests on to their owner. Results are 0 for success and negative for
 * failure.
 */
#include "audio/system/modulebase/AudioModuleBase.h"

#include <new>

#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/IIoWorksModule.h"

namespace {

// The order is part of the contract: a text's position is the index callers pass to
// MediaSystemError, and its code is the base minus that position. Inserting a text in the middle
// would shift the code of each later one.
const char* const kMediaSystemTexts[kMediaSystemErrorCount] = {
    "the audio system is already in this state",
    "no final destination was selected for the media to arrive at",
    "no stream reader was found which could read this stream",
    "a module refused to be inserted into the media chain",
    "an incomplete chain can't be used",
    "the operation you attempted is only valid in a state which the chain currently is not in",
    "the state you asked the system to transition into is unknown by one or more of the components",
    "the format a module is providing is incompatible with the module it is providing it to",
    "the module was unable to perform the requested function as it needs to be attached to a chain to do so",
    "no more packets were available downstream to complete the request",
    "this action is unsupported while decoding data of the current format and source",
    "the current format or source doesn't support seeking",
    "the sound device was unable to complete this request",
    "the chain could not be completely built for this data stream",
    "there is no plugin which can handle this media type",
    "the output device is unable to handle audio of the format that the decoder provides",
    "the audio chain could not be built because a filter's GetInput method failed",
    "the audio chain could not be built because a filter's GetOutput method failed",
    "the audio chain could not be built because a filter's StateChange method failed",
    "the audio chain could not be built because a filter's StateChange method for the format detection state failed",
    "the audio chain could not be built because a filter's CanHandle method failed",
    "the audio chain could not be built because a filter's RegisterCallback method failed",
    "the audio chain could not be built because an endpoints's StateChange method for the format detection state "
    "failed",
    "the audio chain could not be built because an endpoints's GetInput method failed",
    "the audio chain could not be built because an endpoints's CanHandle method failed",
    "this media type is too difficult to scan for information",
};

// The code of position 0 once registered; 0 until then.
std::atomic<int> g_mediaSystemBase{0};
// Codes used while the framework has not registered the set: far below every
// block the registry hands out (blocks of 256 from -257 down).
constexpr int kUnregisteredBase = -(1 << 24);

}  // namespace

// Returns the registry with a count the caller must release, or null when it can't be created; in
// that case codes come from kUnregisteredBase unless an earlier call stored a base.
IErrorStrings* RegisterMediaSystemErrors() {
  IErrorStrings* errors = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) != 0 ||
      !errors)
    return nullptr;
  // Every module registers the set as it is constructed: a registration of a
  // name already known keeps its codes and writes them into the table. An
  // entry's code is the set's base minus its position.
  ErrorEntry table[kMediaSystemErrorCount];
  // Codes start at 0 so that the check after RegisterSet can tell whether the registry filled them
  // in.
  for (int i = 0; i < kMediaSystemErrorCount; ++i) table[i] = {kMediaSystemTexts[i], 0, 0, 0, nullptr};
  errors->RegisterSet(table, kMediaSystemErrorCount, "MediaSystem");
  // Registered codes are negative. A code still at 0 means nothing was assigned, and a base stored
  // earlier must not be overwritten by it.
  if (table[0].code < 0) g_mediaSystemBase = table[0].code;
  return errors;
}

// With a registered base of -513, index 5 gives -518; before registration the same index gives
// -16777216 - 5 = -16777221. An index outside the table also takes the second path, so it can't
// run into codes beyond the set's own range. Since the value depends on registration, compare
// against a fresh call rather than a stored number.
int MediaSystemError(int index) {
  int base = g_mediaSystemBase.load();
  if (base != 0 && index >= 0 && index < kMediaSystemErrorCount) return base - index;
  return kUnregisteredBase - index;
}

const char* MediaSystemErrorText(int index) {
  return index >= 0 && index < kMediaSystemErrorCount ? kMediaSystemTexts[index] : "";
}

// A null name matches nothing, so the property lookups below need no null check of their own.
bool NameIs(const unsigned short* name, const char16_t* expected) {
  return name && CompareTextW(name, W(expected), false) == 0;
}

// A null out is allowed and turns the call into a test of whether the name has a value. A known
// name whose text is null in info answers -5, just like an unknown name.
int ModuleInfoString(const ModuleInfo& info, const unsigned short* name, TString<unsigned short>* out) {
  const char16_t* value = nullptr;
  if (NameIs(name, u"modulename"))
    value = info.name;
  else if (NameIs(name, u"moduledescription"))
    value = info.description;
  else if (NameIs(name, u"modulecopyright"))
    value = info.copyright;
  if (!value) return -5;
  if (out && !out->Assign(W(value))) return -3;
  return 0;
}

// As with the strings, a null out only asks whether the name is known.
int ModuleInfoDouble(const ModuleInfo& info, const unsigned short* name, double* out) {
  if (!NameIs(name, u"moduleversion")) return -5;
  if (out) *out = info.version;
  return 0;
}

// The row is created inside the list first and then filled in place, so row points into the list
// and is used before anything else is appended.
int AppendProperty(PropertyList* list, uint32_t flags, const char16_t* name, const char16_t* help) {
  if (!list) return -9;
  PropertyInfo* row = list->AppendNew();
  if (!row) return -3;
  row->flags = flags;
  if (!row->name.Assign(W(name)) || !row->help.Assign(W(help))) return -3;
  return 0;
}

// The names must stay in step with those ModuleInfoString and ModuleInfoDouble answer, since these
// rows only announce them. After the first failure no further row is added and its code is
// returned.
int AppendModuleInfoRows(const ModuleInfo&, PropertyList* list) {
  int rc = AppendProperty(list, kPropModuleInfo | kPropString, u"modulename", u"");
  if (rc == 0) rc = AppendProperty(list, kPropModuleInfo | kPropString, u"moduledescription", u"");
  if (rc == 0) rc = AppendProperty(list, kPropModuleInfo | kPropString, u"modulecopyright", u"");
  if (rc == 0) rc = AppendProperty(list, kPropModuleInfo | kPropDouble, u"moduleversion", u"");
  return rc;
}

namespace {

// The position of the entry with this sink and context, -1 when none.
template <typename Entry>
int FindPair(const TArray<Entry>& items, ICallbackSink* sink, intptr_t context) {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i].sink == sink && items[i].context == context) return i;
  return -1;
}

// Removing one entry is enough: Register and Add refuse a second entry with the same pair.
template <typename Entry>
int RemovePair(TArray<Entry>& items, ICallbackSink* sink, intptr_t context) {
  int i = FindPair(items, sink, context);
  if (i < 0) return -5;
  items.RemoveAt(i);
  return 0;
}

}  // namespace

// The pair is the identity, so one sink may register repeatedly with different contexts: {S, 1}
// and {S, 2} coexist, while a second {S, 1} gets -6.
int CallbackList::Register(ICallbackSink* sink, intptr_t context) {
  if (!sink) return -9;
  if (FindPair(m_items, sink, context) >= 0) return -6;
  return m_items.Append({sink, context}) ? 0 : -3;
}

int CallbackList::Unregister(ICallbackSink* sink, intptr_t context) { return RemovePair(m_items, sink, context); }

// Time and instance are not part of the identity. With {S, context 1} waiting at 3.0, adding it
// again for 5.0 gets -6; the first must be removed before it can be moved.
int TimedEventList::Add(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  if (!sink) return -9;
  if (FindPair(m_items, sink, context) >= 0) return -6;
  return m_items.Append({sink, instanceId, time, context}) ? 0 : -3;
}

int TimedEventList::Remove(ICallbackSink* sink, intptr_t context) { return RemovePair(m_items, sink, context); }

// A null out and a failed assignment share the one code, -9.
int ModuleInputPin::GetName(TString<unsigned short>* out) { return out && out->Assign(W(u"input")) ? 0 : -9; }

// The owner is handed locals, so it may write both values even when the caller passes null for
// either. They are copied out whatever rc is, and read 0 if the owner left them alone.
int ModuleInputPin::CanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  uint32_t a = 0, b = 0;
  int rc = m_owner->InputCanHandle(upstream, &a, &b);
  if (s1) *s1 = a;
  if (s2) *s2 = b;
  return rc;
}

// No count is added here, so the caller must not release the pointer on the strength of this call.
int ModuleInputPin::GetModule(IAudioModule** out) {
  if (!out) return -9;
  *out = m_owner->PinModule();
  return 0;
}

int ModuleOutputPin::GetName(TString<unsigned short>* out) { return out && out->Assign(W(u"output")) ? 0 : -9; }

// Null is rejected here, so the owner's OutputGetPacket can rely on a valid holder.
int ModuleOutputPin::GetPacket(AudioPacket** holder) { return holder ? m_owner->OutputGetPacket(holder) : -9; }

int ModuleOutputPin::GetFormats(AudioFormatList* list) { return list ? m_owner->OutputGetFormats(list) : -9; }

int ModuleOutputPin::GetModule(IAudioModule** out) {
  if (!out) return -9;
  *out = m_owner->PinModule();
  return 0;
}

ModuleCore::ModuleCore(const ModuleInfo& moduleInfo, bool makesPackets) : info(moduleInfo) {
  errors = RegisterMediaSystemErrors();
  if (makesPackets)
    QorClient::CreateInstance(CLSID_AudioSystem, IID_PacketAllocator, reinterpret_cast<void**>(&allocator), nullptr);
}

ModuleCore::~ModuleCore() {
  if (allocator) allocator->Release();
  if (errors) errors->Release();
}

// Serves no interface at all, not even its own; a page is reached through the pointer
// ModuleClassObject::CreateInstance hands out.
int SettingsPage::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return -15;
}

// The count is kept in a local because m_refs is gone once the object deletes itself.
int SettingsPage::Release() {
  int n = --m_refs;
  if (n == 0) delete this;
  return n;
}

// The record is changed only after the archive is complete, so a false return leaves the caller's
// page as it was.
bool SettingsPage::GetPage(SettingsPageRecord* page) {
  if (!page) return false;
  IMemoryArchive* archive = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_MemoryArchive, reinterpret_cast<void**>(&archive),
                                nullptr) != 0 ||
      !archive)
    return false;
  // The archive keeps its own copy: the page may be shown after this library
  // has been unloaded.
  if (!archive->AddEntry(m_text.text, m_text.length, m_text.entryName, true)) {
    archive->Release();
    return false;
  }
  // A record may be used again: the archive it held is released before the new one replaces it.
  // The new archive's count passes to the record, which is why it isn't released here.
  if (page->archive) page->archive->Release();
  page->archive = archive;
  page->entryName = m_text.entryName;
  page->uniqueName = W(m_text.uniqueName);
  page->moduleName = W(m_text.moduleName);
  return true;
}

// The interface is checked before anything is built, so an unsupported iid costs no module
// construction. IID_StreamReader is accepted only for classes marked as readers, and ownIid only
// where the class sets one.
int ModuleClassObject::CreateInstance(const Guid& iid, void** out, IQorObject*) {
  if (!out) return -9;
  *out = nullptr;
  if (iid == IID_AudioModule || (m_class.isReader && iid == IID_StreamReader) ||
      (m_class.ownIid && iid == *m_class.ownIid)) {
    IAudioModule* module = m_class.create();
    if (!module) return -3;
    // A module starts at count 0. This holds it at 1 during the query; a successful query makes it
    // 2 and the Release leaves the caller's 1. If the query fails, the same Release drops it to 0
    // and deletes the module.
    module->AddRef();
    int rc = module->QueryInterface(iid, out, true, nullptr);
    module->Release();
    return rc;
  }
  // The page shares the module's class ID but is built without creating a module. Its one count
  // belongs to the caller.
  if (iid == IID_SettingsPage && m_class.page) {
    SettingsPage* page = new (std::nothrow) SettingsPage(*m_class.page);
    if (!page) return -3;
    page->AddRef();
    *out = static_cast<ISettingsPage*>(page);
    return 0;
  }
  return -15;
}

// Returns -15 when no row has the class ID and -3 when memory runs out; out is null in both cases.
// On success the caller owns the object's one count.
int ModuleLibraryFactory(const ModuleClass* classes, int count, const Guid& clsid, IQorFactory** out) {
  if (!out) return -9;
  *out = nullptr;
  for (int i = 0; i < count; ++i) {
    if (classes[i].clsid != clsid) continue;
    ModuleClassObject* object = new (std::nothrow) ModuleClassObject(classes[i]);
    if (!object) return -3;
    object->AddRef();
    *out = object;
    return 0;
  }
  return -15;
}

// The same walk serves adding and removing, chosen by add. It stops at the first refusal with -1,
// when earlier rows have already been processed.
int ModuleLibraryRegister(const ModuleClass* classes, int count, bool add, IQorRegistrar* registrar,
                          const unsigned short* path) {
  if (!registrar) return -1;
  for (int i = 0; i < count; ++i) {
    if (registrar->AddFactory(add, classes[i].clsid, path, classes[i].name) < 0) return -1;
    // The category is optional; a class without one gets a factory entry but is not listed under
    // any category.
    if (classes[i].category && registrar->AddAnalog(add, *classes[i].category, classes[i].clsid, classes[i].name) < 0)
      return -1;
  }
  return 0;
}
