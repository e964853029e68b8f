// AudioModuleBase: the skeleton every audio module of every audio library is
// written on: the "MediaSystem" error set, module information properties,
// callback and timed-event registrations, the pins, the IAudioModule slots
// (AudioModule<Primary>), and the library's class object with its settings
// page (ModuleClassObject, SettingsPage).
//
// Threading: module counts are atomic, so a module may be counted on any
// thread. The chain pointer and the state are atomic (the playback thread of
// an endpoint reads them while the player thread changes them). Everything
// else a module changes at run time it guards with m_lock. The lists
// (CallbackList, TimedEventList) are guarded by their owner's lock.
//
// Ownership: a module is created with count 0; the creator's AddRef makes it
// 1, and the last Release deletes it. Pins live in the module and are not
// counted. The error registry is kept for the module's life; the packet pool
// (for modules that make packets) too.
//
// Each library links its own copy (a static library compiled with -fPIC), so
// the set's codes are registered per library; registering the same name again
// keeps the codes of the first registration in the process.
#pragma once

#include <atomic>
#include <new>
#include <cstdint>
#include <type_traits>

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/IErrorStrings.h"
#include "framework/IQorLibrary.h"

// The "MediaSystem" set -------------------------------------------------------

// Registers the set with the framework's error registry (once per library;
// later calls only count the registry for the caller). Answers the registry,
// counted, or null when the framework offers none.
IErrorStrings* RegisterMediaSystemErrors();
// The code of a position of the set in this process. Before a registration
// succeeded the codes come from a private block below every registered one, so
// they stay negative and distinct.
int MediaSystemError(int index);
// The text of a position ("" outside 0..25).
const char* MediaSystemErrorText(int index);

// Text helpers -------------------------------------------------------------

// Equal without regard to case (ASCII and Latin-1 letters fold); null equals nothing.
bool NameIs(const unsigned short* name, const char16_t* expected);

// A module's face for iid without counting it; null when it does not serve it.
template <typename I>
I* ModuleFace(IAudioModule* module, const Guid& iid) {
  void* face = nullptr;
  if (!module || module->QueryInterface(iid, &face, false, nullptr) < 0) return nullptr;
  return static_cast<I*>(face);
}

// Module information -------------------------------------------------------

struct ModuleInfo {
  const char16_t* name;         // "modulename": also the name of the settings section
  const char16_t* description;  // "moduledescription"
  const char16_t* copyright;    // "modulecopyright"
  double version;               // "moduleversion"
};

// 0 and the value for a module information name; -5 for any other name.
int ModuleInfoString(const ModuleInfo& info, const unsigned short* name, TString<unsigned short>* out);
int ModuleInfoDouble(const ModuleInfo& info, const unsigned short* name, double* out);
// Appends the four rows (0x31, 0x31, 0x31, 0x33).
int AppendModuleInfoRows(const ModuleInfo& info, PropertyList* list);
// Appends one row; -3 when memory ran out.
int AppendProperty(PropertyList* list, uint32_t flags, const char16_t* name, const char16_t* help);

// Registrations ----------------------------------------------------------------

struct CallbackEntry {
  ICallbackSink* sink;  // not counted
  intptr_t context;
};

// Registered {sink, context} pairs; the owner holds its lock around every call.
class CallbackList {
 public:
  int Register(ICallbackSink* sink, intptr_t context);    // 0, -6 the pair is there, -9 null sink, -3
  int Unregister(ICallbackSink* sink, intptr_t context);  // 0, -5 absent
  int Count() const { return m_items.Count(); }
  const CallbackEntry& operator[](int i) const { return m_items[i]; }

 private:
  TArray<CallbackEntry> m_items;
};

struct TimedEventEntry {
  ICallbackSink* sink;  // not counted
  uint32_t instanceId;
  double time;
  intptr_t context;
};

// Timed events of an endpoint, told apart by sink and context.
class TimedEventList {
 public:
  int Add(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context);  // 0, -6, -9, -3
  int Remove(ICallbackSink* sink, intptr_t context);                                 // 0, -5
  int Count() const { return m_items.Count(); }
  const TimedEventEntry& operator[](int i) const { return m_items[i]; }

 private:
  TArray<TimedEventEntry> m_items;
};

// Pins ------------------------------------------------------------------------

// What a module's pins forward to. A module without inputs (or outputs) never
// hands out that pin, so the defaults answer -5.
class PinOwner {
 public:
  virtual IAudioModule* PinModule() = 0;
  virtual int InputCanHandle(IAudioOutputPin*, uint32_t* s1, uint32_t* s2) {
    *s1 = *s2 = 0;
    return 0;
  }
  virtual int InputConnect(IAudioOutputPin*) { return -5; }
  virtual int OutputGetPacket(AudioPacket**) { return -5; }
  virtual int OutputGetFormats(AudioFormatList*) { return -5; }
  virtual int OutputSetFormat(AudioFormat*) { return -5; }
  virtual int OutputConnect(IAudioInputPin*) { return -5; }

 protected:
  ~PinOwner() = default;
};

class ModuleInputPin final : public IAudioInputPin {
 public:
  explicit ModuleInputPin(PinOwner* owner) : m_owner(owner) {}
  int GetName(TString<unsigned short>* out) override;
  int CanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int Connect(IAudioOutputPin* upstream) override { return m_owner->InputConnect(upstream); }
  int GetModule(IAudioModule** out) override;

 private:
  PinOwner* m_owner;
};

class ModuleOutputPin final : public IAudioOutputPin {
 public:
  explicit ModuleOutputPin(PinOwner* owner) : m_owner(owner) {}
  int GetName(TString<unsigned short>* out) override;
  int GetPacket(AudioPacket** holder) override;
  int GetFormats(AudioFormatList* list) override;
  int SetFormat(AudioFormat* format) override { return m_owner->OutputSetFormat(format); }
  int Connect(IAudioInputPin* downstream) override { return m_owner->OutputConnect(downstream); }
  int GetModule(IAudioModule** out) override;

 private:
  PinOwner* m_owner;
};

// The module ---------------------------------------------------------------

// State shared by every module, whatever its primary face.
class ModuleCore {
 public:
  ModuleCore(const ModuleInfo& info, bool makesPackets);
  ~ModuleCore();
  ModuleCore(const ModuleCore&) = delete;
  ModuleCore& operator=(const ModuleCore&) = delete;

  const ModuleInfo& info;
  std::atomic<int32_t> refs{0};
  std::atomic<IAudioChain*> chain{nullptr};  // not counted
  std::atomic<int32_t> state{kStateStopped};
  CriticalSection lock;
  IErrorStrings* errors = nullptr;       // counted for the module's life
  IPacketAllocator* allocator = nullptr;  // counted, for modules that make packets
};

// The IAudioModule slots over a primary face (IAudioModule, IStreamReader or an
// interface that extends them). A module serves further faces by inheriting
// them and answering them in Face().
template <class Primary>
class AudioModule : public Primary, protected PinOwner {
  static_assert(std::is_base_of<IAudioModule, Primary>::value, "the primary face is an audio module");

 public:
  AudioModule(const ModuleInfo& info, bool hasInput, bool hasOutput, bool makesPackets = false)
      : m_core(info, makesPackets), m_hasInput(hasInput), m_hasOutput(hasOutput), m_input(this), m_output(this) {}

  int QueryInterface(const Guid& iid, void** out, bool addRef, void*) override {
    void* face = Face(iid);
    if (out) *out = face;
    if (!face) return -15;
    if (addRef) AddRef();
    return 0;
  }
  int AddRef() override { return ++m_core.refs; }
  int Release() override {
    int n = --m_core.refs;
    if (n == 0) delete this;
    return n;
  }
  int GetInputCount() override { return m_hasInput ? 1 : 0; }
  int GetOutputCount() override { return m_hasOutput ? 1 : 0; }
  int GetInputByName(IAudioInputPin** out, const unsigned short* name) override {
    if (!m_hasInput || !NameIs(name, u"input")) return -5;
    *out = &m_input;
    return 0;
  }
  int GetInput(IAudioInputPin** out, int index) override {
    if (!m_hasInput || index != 0) return -5;
    *out = &m_input;
    return 0;
  }
  int GetOutputByName(IAudioOutputPin** out, const unsigned short* name) override {
    if (!m_hasOutput || !NameIs(name, u"output")) return -5;
    *out = &m_output;
    return 0;
  }
  int GetOutput(IAudioOutputPin** out, int index) override {
    if (!m_hasOutput || index != 0) return -5;
    *out = &m_output;
    return 0;
  }
  int SetChain(IAudioChain* chain) override {
    m_core.chain = chain;
    return 0;
  }
  int StateChange(int32_t state) override {
    m_core.state = state;
    return 0;
  }
  int Scan(int32_t) override { return ScanAllowed(); }
  int Seek(double, int32_t, bool) override { return 0; }
  int Flush() override { return 0; }

  virtual ~AudioModule() = default;

 protected:
  // The faces this module answers; a module that serves more extends it.
  virtual void* Face(const Guid& iid) {
    if (iid == IID_AudioModule) return static_cast<IAudioModule*>(this);
    if (std::is_base_of<IStreamReader, Primary>::value && iid == IID_StreamReader) return static_cast<Primary*>(this);
    return nullptr;
  }
  IAudioModule* PinModule() override { return this; }
  // 0, or "MediaSystem" error 5 in states 1 and 4 (nothing to scan).
  int ScanAllowed() const {
    int32_t s = m_core.state;
    return (s == kStateStopped || s == kStateFormatDetection) ? MediaSystemError(kMsWrongState) : 0;
  }
  int InfoString(const unsigned short* name, TString<unsigned short>* out) const {
    return ModuleInfoString(m_core.info, name, out);
  }
  int InfoDouble(const unsigned short* name, double* out) const { return ModuleInfoDouble(m_core.info, name, out); }

  ModuleCore m_core;
  const bool m_hasInput;
  const bool m_hasOutput;
  ModuleInputPin m_input;
  ModuleOutputPin m_output;
};

// The IQorObject slots of a module that serves further faces: every face's
// QueryInterface, AddRef and Release must reach the module's own.
#define ZB_AUDIO_MODULE_OBJECT(Base)                                                     \
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override { \
    return Base::QueryInterface(iid, out, addRef, after);                              \
  }                                                                                    \
  int AddRef() override { return Base::AddRef(); }                                     \
  int Release() override { return Base::Release(); }

// Class object and settings page -------------------------------------------------

// A module's dialogs document and the names its page is handed out under.
struct SettingsPageText {
  const char* text;  // ZML embedded in the library
  uint64_t length;
  const char* entryName;             // "dlgs.xml"
  const char16_t* uniqueName;        // "teamzimbrel/.../1.0"
  const char16_t* moduleName;        // the module's "modulename"
};

class SettingsPage final : public ISettingsPage {
 public:
  explicit SettingsPage(const SettingsPageText& text) : m_text(text) {}
  int QueryInterface(const Guid&, void** out, bool, void*) override;
  int AddRef() override { return ++m_refs; }
  int Release() override;
  // Makes a memory archive (ioworks) holding the document under the entry
  // name and fills the record; false (nothing kept) when that fails.
  bool GetPage(SettingsPageRecord* page) override;

 private:
  ~SettingsPage() = default;
  const SettingsPageText& m_text;
  std::atomic<int> m_refs{0};
};

// The counted shell every class object of the audio libraries shares: it
// answers no interface of its own (-15) and lives by its count.
class ClassObject : public IQorFactory {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return -15;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override {
    int n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ClassObject() = default;

 private:
  std::atomic<int> m_refs{0};
};

// QOFactory's answer for a library's one class object: a new T, counted once;
// -9 null out, -3 out of memory.
template <typename T>
int HandOutClassObject(IQorFactory** out) {
  if (!out) return -9;
  T* object = new (std::nothrow) T;
  *out = object;
  if (!object) return -3;
  object->AddRef();
  return 0;
}

// One class of a module library: what QOFactory and RegisterQOR need.
struct ModuleClass {
  Guid clsid;
  const char* name;         // the registered display name
  const Guid* category;     // the category the class is an analog of; null for none
  IAudioModule* (*create)();  // a new module with count 0; null when memory ran out
  bool isReader;            // also created as IStreamReader
  const SettingsPageText* page;  // null when the module has no page
  const Guid* ownIid;       // the module's own interface, also created by; null for none
};

// The class object: CreateInstance makes a module for IID_AudioModule (and
// IID_StreamReader for readers, and the class's own interface), a page for
// IID_SettingsPage when the class has one; -15 for anything else, -3 when
// memory ran out.
class ModuleClassObject final : public ClassObject {
 public:
  explicit ModuleClassObject(const ModuleClass& cls) : m_class(cls) {}
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override;

 private:
  ~ModuleClassObject() override = default;
  const ModuleClass& m_class;
};

// QOFactory of a module library over its class table: -15 for a class it does
// not serve, -9 null out, -3 out of memory.
int ModuleLibraryFactory(const ModuleClass* classes, int count, const Guid& clsid, IQorFactory** out);
// RegisterQOR of a module library: a factory line per class and an analog
// line for each class that has a category. 0, or -1 when the registrar refuses.
int ModuleLibraryRegister(const ModuleClass* classes, int count, bool add, IQorRegistrar* registrar,
                          const unsigned short* path);
