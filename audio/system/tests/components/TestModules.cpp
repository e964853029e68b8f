// The scripted modules of audiosys_testmodules.so (see testsupport/audio/IScriptedModule.h).
#include "testsupport/audio/IScriptedModule.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/audio/StubReader.h"

namespace {

// A module's role is fixed when it is made and decides its pins, its starting formats and some of
// its interfaces. RoleName indexes its table by the enumerator's number, so a new role needs its
// name at the same place there.
enum class Role { Reader, Decoder, TagFilter, Filter, FilterNoOutput, Endpoint, EndpointWithOutput, Writer };

const ModuleInfo kInfo = {u"scripted", u"Scripted test module", u"Copyright (c) Team Zimbrel", 1.0};

bool HasInput(Role r) { return r != Role::Reader; }
bool HasOutput(Role r) { return r != Role::Endpoint && r != Role::FilterNoOutput && r != Role::Writer; }
// EndpointWithOutput is not counted here, so it starts without a callback source and answers
// neither timed events nor the buffer level.
bool IsEndpoint(Role r) { return r == Role::Endpoint || r == Role::Writer; }

const char* RoleName(Role r) {
  static const char* const kNames[] = {"reader", "decoder", "tag", "filter", "sink", "endpoint", "endpoint2", "writer"};
  return kNames[int(r)];
}

std::string Narrow(const unsigned short* text) {
  TString<char> a;
  a.AssignW(text);
  return a.Chars();
}

class ScriptedModule final : public AudioModule<ScriptedModule, testsupport::StubReader, IModuleSettings,
                                                CallbackRegistrations<ScriptedModule>,
                                                TimedEventRegistrations<ScriptedModule>, IFileTypes, IScriptedModule> {
 public:
  // Two ids lead to IModuleSettings, so either one reaches the same property methods. Serves can
  // still hide a face listed here.
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),         Face::Of<IStreamReader>(IID_StreamReader),
      Face::Of<IModuleSettings>(IID_ModuleProperties), Face::Of<IModuleSettings>(IID_ModuleSettings),
      Face::Of<ICallbackSource>(IID_CallbackSource),   Face::Of<ITimedEvents>(IID_TimedEvents),
      Face::Of<IFileTypes>(IID_FileTypes),             Face::Of<IScriptedModule>(IID_ScriptedModule),
  };

  // Traits is static, so it can run before the members exist. Until a script says otherwise, a tag
  // filter takes and gives bytes, a decoder takes bytes and gives pcm, and the other roles with an
  // input take pcm.
  explicit ScriptedModule(Role role)
      : AudioModule(kInfo, Traits(role)),
        m_role(role),
        m_name(RoleName(role)),
        m_servesCallbacks(IsEndpoint(role)),
        m_out(role == Role::Reader || role == Role::TagFilter ? "bytes" : "pcm"),
        m_accept(role == Role::Decoder || role == Role::TagFilter ? "bytes" : "pcm") {}
  // The log is held without a count, so it must outlive the modules configured with it.
  ~ScriptedModule() { Log("Destroyed", 0); }
  // Only the faces of the module's role are answered.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    if (!Serves(iid)) {
      if (out) *out = nullptr;
      return kErrUnknownType;
    }
    return AudioModule::QueryInterface(iid, out, addRef, after);
  }

  // IScriptedModule
  int Configure(const char* script, ICallLog* log) override {
    // Stored before the script is read, so the log stays attached even when a bad word ends the
    // parsing. Words ahead of the bad one keep their effect as well.
    m_log = log;
    std::istringstream words(script ? script : "");
    std::string word;
    while (words >> word) {
      // The first equals sign splits the word: "read=80,20" gives key "read" and value "80,20",
      // hence scores 80 and 20. With "read=80" the second score keeps its former value. Values
      // cannot hold spaces, since those separate words.
      size_t eq = word.find('=');
      if (eq == std::string::npos) return kErrInvalidParameter;
      std::string key = word.substr(0, eq), value = word.substr(eq + 1);
      if (key == "name") m_name = value;
      else if (key == "read") std::sscanf(value.c_str(), "%u,%u", &m_read1, &m_read2);
      else if (key == "cost") m_cost = std::atoi(value.c_str());
      else if (key == "accept") m_accept = value;
      else if (key == "score") std::sscanf(value.c_str(), "%u,%u", &m_score1, &m_score2);
      else if (key == "out") m_out = value;
      else if (key == "types") m_types = value;
      else if (key == "bytes") m_passesBytes = value == "1";
      else if (key == "callbacks") m_servesCallbacks = value == "1";
      else if (key == "level") m_level = std::atof(value.c_str());
      else if (key == "fail") {
        // "fail=Open:-5" makes Open return -5. The part before the colon must match the text a
        // method passes to Fail; a name that no method uses is accepted and has no effect.
        size_t colon = value.find(':');
        if (colon == std::string::npos) return kErrInvalidParameter;
        m_fail[value.substr(0, colon)] = std::atoi(value.c_str() + colon + 1);
      } else {
        return kErrInvalidParameter;
      }
    }
    return 0;
  }
  int Raise(int32_t code, int32_t value) override {
    m_callbacks.NotifyAll(m_core.chain, code, value);
    return kOk;
  }
  // Reuses one holder for the whole run, so storing the next packet releases the one before, and
  // the last is released after the loop. Three packets of 1000 bytes return 3000; a count of zero
  // returns 0 even with no input connected.
  int64_t Pull(int count) override {
    int64_t bytes = 0;
    AudioPacket* packet = nullptr;
    for (int i = 0; i < count; ++i) {
      if (!m_upstream) return kErrNotFound;
      int rc = m_upstream->GetPacket(&packet);
      if (rc < 0) return rc;
      bytes += packet->dataSize;
    }
    StorePacket(&packet, nullptr);
    return bytes;
  }
  int FireTimedEvents() override {
    int fired = 0;
    for (const TimedEventEntry& e : m_timedEvents.Entries())
      fired += m_timedEvents.Fire(m_core.chain, e.sink, e.context);
    return fired;
  }

  // IAudioModule
  int StateChange(int32_t state) override {
    // The state number is part of the key, so "fail=StateChange2:-5" refuses state 2 and lets the
    // others through. A refused change is still logged, but m_core.state keeps its old value.
    int rc = Fail("StateChange" + std::to_string(state));
    Log("StateChange(" + std::to_string(state) + ")", rc);
    if (rc < 0) return rc;
    m_core.state = state;
    return 0;
  }
  int SetChain(IAudioChain* chain) override {
    Log(chain ? "SetChain(chain)" : "SetChain(null)", 0);
    m_core.chain = chain;
    return 0;
  }
  int GetInput(IAudioInputPin** out, int index) override {
    // The scripted failure comes before the base class is asked. Unlike most calls here, this one
    // and GetOutput leave no log entry.
    int rc = Fail("GetInput");
    return rc < 0 ? rc : AudioModule::GetInput(out, index);
  }
  int GetOutput(IAudioOutputPin** out, int index) override {
    int rc = Fail("GetOutput");
    return rc < 0 ? rc : AudioModule::GetOutput(out, index);
  }
  int Scan(int32_t mode) override {
    int rc = ScanAllowed();
    Log("Scan(" + std::to_string(mode) + ")", rc);
    return rc;
  }
  int Seek(double, int32_t, bool flush) override {
    Log(flush ? "Seek(flush)" : "Seek()", 0);
    return 0;
  }
  int Flush() override {
    Log("Flush()", 0);
    return 0;
  }

  // IStreamReader
  int CanRead(const unsigned short* url, uint32_t* s1, uint32_t* s2) override {
    // Both scores are written even when the call is scripted to fail, so a caller has to look at
    // the return code first.
    int rc = Fail("CanRead");
    *s1 = m_read1;
    *s2 = m_read2;
    Log("CanRead(" + Narrow(url) + ")", rc);
    return rc;
  }
  int GetScanCost(const unsigned short*) override {
    int rc = Fail("GetScanCost");
    // The cost is logged as the result: a cost of 5 ends the entry with "=5", while a cost of 0
    // adds nothing.
    Log("GetScanCost()", rc < 0 ? rc : m_cost);
    return rc < 0 ? rc : m_cost;
  }
  int Open(const unsigned short* url) override {
    int rc = Fail("Open");
    Log("Open(" + Narrow(url) + ")", rc);
    return rc;
  }
  int SeekTo(int64_t position) override {
    Log("SeekTo(" + std::to_string(position) + ")", 0);
    return 0;
  }

  // IModuleSettings
  int GetString(const unsigned short* name, TString<unsigned short>* out) override {
    // Answers with the scripted name, which lets two modules of one class be told apart; other
    // names go to the shared module information.
    if (NameIs(name, u"modulename")) {
      out->AssignA(m_name.c_str());
      return 0;
    }
    return InfoString(name, out);
  }
  int GetInt(const unsigned short* name, int32_t* out) override {
    auto it = m_ints.find(Narrow(name));
    if (it == m_ints.end()) return kErrNotFound;
    *out = it->second;
    return 0;
  }
  int GetDouble(const unsigned short* name, double* out) override {
    if (IsEndpoint(m_role) && NameIs(name, u"bufferlevel")) {
      // Logged before the state is checked, so the entry carries no code even when a stopped
      // module refuses the question.
      Log("GetDouble(bufferlevel)", 0);
      if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
      *out = m_level;
      return 0;
    }
    return InfoDouble(name, out);
  }
  int EnumProperties(PropertyList* list) override {
    int rc = AppendModuleInfoRows(list);
    if (rc == 0)
      rc = AppendProperty(list, kPropBuffer | kPropInt, u"buffersize", m_role == Role::Reader ? u"reader" : u"other");
    return rc;
  }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short* name, int32_t value) override {
    int rc = Fail("SetInt");
    Log("SetInt(" + Narrow(name) + "," + std::to_string(value) + ")", rc);
    if (rc < 0) return rc;
    // GetInt answers from this map alone, so a name is unknown there until a SetInt for it has
    // succeeded.
    m_ints[Narrow(name)] = value;
    return 0;
  }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override {
    Log("LoadSettings()", 0);
    return 0;
  }
  int SaveSettings(IPrefs*) override { return 0; }
  int SendMessage(const unsigned short*, int32_t) override { return 0; }

  // ICallbackSource: a registration may be scripted to fail.
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override {
    // The script key is "Register", though the log entry says "RegisterCallback()". A scripted
    // failure returns before the sink is added.
    int rc = Fail("Register");
    Log("RegisterCallback()", rc);
    if (rc < 0) return rc;
    return CallbackRegistrations::RegisterCallback(sink, context);
  }

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override {
    std::istringstream patterns(m_types);
    std::string p;
    while (std::getline(patterns, p, ';')) {
      FileTypeEntry* e = list->AppendNew();
      e->pattern.AssignA(p.c_str());
      e->description.AssignA("test files");
    }
    return 0;
  }
  int GetMimeTypes(FileTypeList*) override { return 0; }

 protected:
  static uint32_t Traits(Role role) {
    uint32_t traits = 0;
    if (HasInput(role)) traits |= kHasInput;
    if (HasOutput(role)) traits |= kHasOutput;
    if (role == Role::Reader) traits |= kMakesPackets;
    return traits;
  }
  // Part of the answer depends on the script, so Configure has to run before a caller asks for an
  // interface that "bytes", "callbacks" or "types" turns on. Ids not named here pass, and the base
  // class decides on them.
  bool Serves(const Guid& iid) const {
    if (iid == IID_StreamReader) return m_role == Role::Reader || m_passesBytes;
    if (iid == IID_CallbackSource) return m_servesCallbacks;
    if (iid == IID_TimedEvents) return IsEndpoint(m_role);
    if (iid == IID_FileTypes) return !m_types.empty();
    return true;
  }
  // An upstream that does not fit is not an error: the call returns 0 with scores 0,0. The
  // scripted scores appear only when Takes accepts the upstream.
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override {
    int rc = Fail("CanHandle");
    *s1 = *s2 = 0;
    if (rc >= 0 && Takes(upstream)) {
      *s1 = m_score1;
      *s2 = m_score2;
    }
    Log("CanHandle(" + std::to_string(*s1) + "," + std::to_string(*s2) + ")", rc);
    return rc;
  }
  int InputConnect(IAudioOutputPin* upstream) override {
    // Disconnecting with null skips both the scripted failure and the format check, so it succeeds
    // and clears m_upstream. A refused connection leaves the earlier upstream in place.
    int rc = upstream ? Fail("Connect") : 0;
    if (rc >= 0 && upstream && !Takes(upstream)) rc = MediaSystemError(kMsIncompatibleFormat);
    Log(upstream ? "Connect(in)" : "Connect(null)", rc);
    if (rc < 0) return rc;
    m_upstream = upstream;
    return 0;
  }
  // The new format's count passes to the list, and whoever asked must release each entry, as Takes
  // and OutputGetPacket do.
  int OutputGetFormats(AudioFormatList* list) override {
    AudioFormat* f = m_out == "pcm" ? AudioFormat::CreatePcm(44100, 2, 16) : AudioFormat::CreateByteStream();
    return f && list->Append(f) ? 0 : kErrOutOfMemory;
  }
  int OutputSetFormat(AudioFormat*) override { return 0; }
  int OutputConnect(IAudioInputPin*) override { return 0; }
  int OutputGetPacket(AudioPacket** holder) override {
    // Other roles hand the holder straight upstream, so a packet arrives unchanged and keeps the
    // format its reader gave it, whatever "out" says.
    if (m_role != Role::Reader) return m_upstream ? m_upstream->GetPacket(holder) : MediaSystemError(kMsNoMorePackets);
    if (!m_core.allocator) return kErrOutOfResources;
    int rc = m_core.allocator->Allocate(holder, 1000);
    if (rc < 0) return rc;
    AudioFormatList formats;
    OutputGetFormats(&formats);
    StoreFormat(&(*holder)->format, formats[0]);
    // StoreFormat took a count for the packet; dropping the list's own count leaves the packet as
    // the holder.
    formats[0]->Release();
    return 0;
  }

 private:
  bool Takes(IAudioOutputPin* upstream) {
    // "none" and "any" are settled without asking the upstream, so "any" accepts even a null one.
    if (m_accept == "none") return false;
    if (m_accept == "any") return true;
    AudioFormatList formats;
    if (!upstream || upstream->GetFormats(&formats) < 0) return false;
    bool takes = false;
    for (AudioFormat* f : formats) {
      // Two yes-or-no answers are compared: "pcm" matches a PCM format, and "bytes" matches any
      // format that is not PCM. The loop runs on after a match because the remaining formats still
      // need releasing.
      if (!takes) takes = (m_accept == "pcm") == (f->type == FORMAT_PcmAudio);
      f->Release();
    }
    return takes;
  }
  // Returns 0 for a call without a script entry. An entry is not used up, so the call fails each
  // time.
  int Fail(const std::string& call) const {
    auto it = m_fail.find(call);
    return it == m_fail.end() ? 0 : it->second;
  }
  void Log(const std::string& call, int rc) {
    if (!m_log) return;
    // A failed open by a module named "r1" reads "r1.Open(x)=-5"; a result of 0 leaves off the
    // equals sign and number.
    std::string entry = m_name + "." + call;
    if (rc != 0) entry += "=" + std::to_string(rc);
    m_log->Record(entry.c_str());
  }

  const Role m_role;
  std::string m_name;
  bool m_servesCallbacks;
  std::string m_out;
  std::string m_accept;
  std::string m_types;
  bool m_passesBytes = false;
  uint32_t m_read1 = 100, m_read2 = 50;
  uint32_t m_score1 = 100, m_score2 = 50;
  int m_cost = 0;
  double m_level = 1.0;
  std::map<std::string, int> m_fail;
  std::map<std::string, int32_t> m_ints;
  ICallLog* m_log = nullptr;
  IAudioOutputPin* m_upstream = nullptr;
};

template <Role R>
IAudioModule* Make() {
  // A failed allocation gives null, which stays null through the cast and reaches the caller.
  return static_cast<IStreamReader*>(new (std::nothrow) ScriptedModule(R));
}

template <Role R>
constexpr ModuleClass kRole = {&Make<R>, R == Role::Reader ? kModuleIsReader : kModulePlain, nullptr, nullptr};

// Each role has one row. The two filters share a category, as do the two endpoints, so a search by
// category finds both variants.
const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_TestReader, "test reader", &CATID_StreamReaders, kRole<Role::Reader>),
    ModuleClassRow(CLSID_TestDecoder, "test decoder", &CATID_AudioDecoders, kRole<Role::Decoder>),
    ModuleClassRow(CLSID_TestTagFilter, "test tag filter", &CATID_TagFilters, kRole<Role::TagFilter>),
    ModuleClassRow(CLSID_TestFilter, "test filter", &CATID_DspFilters, kRole<Role::Filter>),
    ModuleClassRow(CLSID_TestFilterNoOutput, "test filter without output", &CATID_DspFilters,
                   kRole<Role::FilterNoOutput>),
    ModuleClassRow(CLSID_TestEndpoint, "test endpoint", &CATID_OutputDevices, kRole<Role::Endpoint>),
    ModuleClassRow(CLSID_TestEndpointWithOutput, "test endpoint with output", &CATID_OutputDevices,
                   kRole<Role::EndpointWithOutput>),
    ModuleClassRow(CLSID_TestWriter, "test writer", &CATID_AudioWriters, kRole<Role::Writer>),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
