// The control objects as scripts and the player see them: every script method
// of "equalizer" and "PitchAmpBal" with its results and reports, the band
// data and its stored form, the events and their params, the change
// callbacks, the faces and the detaching, and a running equalizer that takes
// what the control wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "audio/filters/dsps/tests/DspControlTestSupport.h"

namespace {

using dsptest::Ran;
using dsptest::Text;
using testsupport::Wide;

class EqualizerControlTest : public dsptest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    position = Section(u"dsptest/player");
    eq = Control(CLSID_Equalizer, position.Get());
    pab = Control(CLSID_PitchAmpBal, position.Get());
    ASSERT_NE(nullptr, eq);
    ASSERT_NE(nullptr, pab);
    peer = FaceOf<IDspControlPeer>(eq, IID_DspControlPeer);
    values = FaceOf<IPitchAmpBalControl>(pab, IID_PitchAmpBalControl);
    ASSERT_NE(nullptr, peer);
    ASSERT_NE(nullptr, values);
  }
  void TearDown() override {
    position.Reset();
    ControlTest::TearDown();
  }
  std::vector<EqualizerBandParams> Bands() {
    EqualizerBandArray bands;
    EXPECT_EQ(kOk, peer->GetBands(bands));
    return std::vector<EqualizerBandParams>(bands.begin(), bands.end());
  }
  static bool Same(const std::vector<EqualizerBandParams>& a, const std::vector<EqualizerBandParams>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].frequency != b[i].frequency || a[i].width != b[i].width || a[i].gain != b[i].gain) return false;
    return true;
  }

  QorPtr<IPrefs> position;
  IDspControl* eq = nullptr;
  IDspControl* pab = nullptr;
  IDspControlPeer* peer = nullptr;
  IPitchAmpBalControl* values = nullptr;
};

// One call after the other on the same two controls, each with what the
// method answers (0; -3, which the engine reports as invalid parameters of
// the method named in the last column; -4, the method's own report), the
// script's value and the report line.
TEST_F(EqualizerControlTest, ScriptCallsGiveTheirResultsAndReports) {
  struct Row {
    const char* script;
    int method;
    const char* value;
    const char* report;
  } const rows[] = {
      {"EQ.GetNumBands()", kOk, "20", nullptr},
      {"EQ.GetNumBands(1)", kScriptBadArguments, nullptr, "GetNumBands"},
      {"EQ.SetNumBands(150)", kOk, "set", nullptr},
      {"EQ.GetNumBands()", kOk, "150", nullptr},
      {"EQ.SetNumBands(200)", kOk, "set", nullptr},
      {"EQ.SetNumBands(0)", kScriptReported, nullptr, "SetNumBands: Valid number of EQ bands is 1-200."},
      {"EQ.SetNumBands(201)", kScriptReported, nullptr, "SetNumBands: Valid number of EQ bands is 1-200."},
      {"EQ.SetNumBands(-1)", kScriptBadArguments, nullptr, "SetNumBands"},
      {"EQ.SetNumBands()", kScriptBadArguments, nullptr, "SetNumBands"},
      {"EQ.SetNumBands(20)", kOk, "set", nullptr},
      {"EQ.SetBandGain(3, 0.5)", kOk, "set", nullptr},
      {"EQ.GetBandGain(3)", kOk, "0.5", nullptr},
      {"EQ.SetBandGain(19, -1)", kOk, "set", nullptr},
      {"EQ.GetBandGain(19)", kOk, "-1", nullptr},
      {"EQ.SetBandGain(25, 0.5)", kScriptReported, nullptr,
       "SetBandGain: Unable to set band gain - a value provided was not within the allowed range"},
      {"EQ.SetBandGain(3, 1.5)", kScriptReported, nullptr, "SetBandGain: Unable to set band gain - invalid parameter to call"},
      {"EQ.SetBandGain(3)", kScriptBadArguments, nullptr, "SetBandGain"},
      {"EQ.GetBandGain(20)", kScriptReported, nullptr, "GetBandGain: Unable to get band gain - band number out of range."},
      {"EQ.GetBandGain(3)", kOk, "0.5", nullptr},
      {"EQ.Reset()", kOk, "reset", nullptr},
      {"EQ.GetBandGain(3)", kOk, "0", nullptr},
      {"EQ.Reset(1)", kScriptBadArguments, nullptr, "Reset"},
      {"EQ.GetEQData(1)", kScriptBadArguments, nullptr, "GetEQData"},
      {"EQ.SetEQData(5)", kScriptBadArguments, nullptr, "SetEQData"},
      {"EQ.SetEQData()", kScriptBadArguments, nullptr, "SetEQData"},
      {"$d = EQ.GetEQData(); EQ.SetEQData($d, $d)", kScriptBadArguments, nullptr, "SetEQData"},
      // SetEQData reports its failures and answers 0: the script goes on.
      {"$d = EQ.GetEQData(); $d[0][\"gain\"] = 1.5; EQ.SetEQData($d); EQ.GetBandGain(0)", kOk, "0",
       "SetEQData: Unable to set the EQ data - invalid parameter to call"},
      {"$d = EQ.GetEQData(); $d[4] = 7; EQ.SetEQData($d); 1", kOk, "1",
       "SetEQData: EQ data is not in a valid format. Must be the same format as GetEQData returns."},
      {"$d = EQ.GetEQData(); $d[4][\"gain\"] = \"loud\"; EQ.SetEQData($d); 1", kOk, "1",
       "SetEQData: EQ data is not in a valid format. Must be the same format as GetEQData returns."},
      {"EQ.SetNumBands(200); $d = EQ.GetEQData(); $d = $d | {$d[0]}; EQ.SetEQData($d); EQ.GetNumBands()", kOk, "200",
       "SetEQData: Invalid number of bands. Must be between 1 and 200."},
      {"EQ.SetEQData(EQ.GetEQData())", kOk, "set", nullptr},
      {"EQ.UnregisterChangeCallback(\"eqchanged\")", kScriptReported, nullptr,
       "UnregisterChangeCallback: Error registering equalizer callback."},
      {"EQ.RegisterChangeCallback(\"eqchanged\", \"x = 1;\")", kOk, "registered", nullptr},
      {"EQ.UnregisterChangeCallback(\"EQCHANGED\")", kOk, "unregistered", nullptr},
      {"EQ.RegisterChangeCallback(\"eqchanged\")", kScriptBadArguments, nullptr, "RegisterChangeCallback"},
      {"EQ.RegisterChangeCallback(\"eqchanged\", \"x = 1;\", \"#7FFFFFFF\")", kScriptReported, nullptr,
       "RegisterChangeCallback: Error registering equalizer callback."},
      {"PAB.GetPitch()", kOk, "1", nullptr},
      {"PAB.GetAmplification()", kOk, "1", nullptr},
      {"PAB.GetBalance()", kOk, "0", nullptr},
      {"PAB.SetPitch(8.0)", kOk, "set", nullptr},
      {"PAB.GetPitch()", kOk, "8", nullptr},
      {"PAB.SetPitch(8.01)", kScriptReported, nullptr, "SetPitch: Value is out of range."},
      {"PAB.SetPitch(0.124)", kScriptReported, nullptr, "SetPitch: Value is out of range."},
      {"PAB.SetAmplification(0.125)", kOk, "set", nullptr},
      {"PAB.SetAmplification(0.1)", kScriptReported, nullptr, "SetAmplification: Value is out of range."},
      {"PAB.GetAmplification()", kOk, "0.125", nullptr},
      {"PAB.SetBalance(-1.0)", kOk, "set", nullptr},
      {"PAB.GetBalance()", kOk, "-1", nullptr},
      {"PAB.SetBalance(1.5)", kScriptReported, nullptr, "SetBalance: Value is out of range."},
      {"PAB.SetBalance(1e999)", kScriptReported, nullptr, "SetBalance: Value is out of range."},
      {"PAB.GetAmplification(1)", kScriptBadArguments, nullptr, "GetAmplification"},
      {"PAB.SetPitch(\"fast\")", kScriptBadArguments, nullptr, "SetPitch"},
      {"PAB.UnregisterChangeCallback(\"valchanged\")", kScriptReported, nullptr,
       "UnregisterChangeCallback: Error registering equalizer callback."},
      {"PAB.RegisterChangeCallback(\"valchanged\", \"x = 1;\")", kOk, "registered", nullptr},
      {"PAB.UnregisterChangeCallback(\"valchanged\")", kOk, "unregistered", nullptr},
  };
  for (const Row& row : rows) {
    std::string script = row.script;
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"EQ.", ":player.equalizer."},
                                     std::pair<std::string, std::string>{"PAB.", ":player.PitchAmpBal."}})
      for (size_t at; (at = script.find(name)) != std::string::npos;) script.replace(at, name.size(), path);
    const Ran ran = Run(script);
    std::string report = row.report ? row.report : "";
    if (row.method == kScriptBadArguments) report += ": Invalid Parameters. See Help()";
    EXPECT_EQ(row.method == kOk ? kOk : kErrInvalidParameter, ran.answer) << row.script << "\n" << ran.AllErrors();
    if (row.value) {
      EXPECT_EQ(row.value, ran.value) << row.script;
    }
    if (report.empty()) {
      EXPECT_TRUE(ran.errors.empty()) << row.script << "\n" << ran.AllErrors();
    } else {
      EXPECT_TRUE(ran.Reported(report)) << row.script << " should report\n" << report << "\n" << ran.AllErrors();
    }
  }
}

// The layout of an empty store, band data as scripts read it, and what a
// change leaves in the section: the four items in their order.
TEST_F(EqualizerControlTest, EqDataOfAnEmptyStoreAndTheSectionAChangeWrites) {
  EXPECT_EQ("20", Value("$d = :player.equalizer.GetEQData(); $d.ArraySize()"));
  EXPECT_EQ("{frequency:16537.5,bandwidth:11025,gain:0}", Value(":player.equalizer.GetEQData()[19]"));
  EXPECT_EQ("12403.125", Value(":player.equalizer.GetEQData()[18][\"frequency\"]")) << "read back exactly";
  EXPECT_EQ("set", Value(":player.equalizer.SetBandGain(2, 0.25)"));

  QorPtr<IPrefs> section = Section(u"dsptest/player/Equalizer");
  int32_t count = 0;
  EXPECT_EQ(kOk, section->GetLong(W(u"NumBands"), count));
  EXPECT_EQ(20, count);
  TArray<double> gains;
  EXPECT_EQ(kOk, section->GetDoubleList(W(u"Gain"), gains));
  ASSERT_EQ(20, gains.Count());
  EXPECT_EQ(0.25, gains[2]);
  ASSERT_EQ(kOk, section->Save());
  std::string file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dir + "/config"))
    if (entry.path().filename() == "settings.xml") file = testsupport::ReadFileBytes(entry.path().string());
  const size_t at = file.find("\"equalizer\"");
  ASSERT_NE(std::string::npos, at) << file;
  size_t last = at;
  for (const char* item : {"\"NumBands\"", "\"BandWidth\"", "\"Frequency\"", "\"Gain\""}) {
    const size_t here = file.find(item, at);
    EXPECT_GT(here, last) << item << " in order\n" << file.substr(at, 600);
    last = here;
  }

  // A control of another player loads what this one wrote.
  QorPtr<IPrefs> other = Section(u"dsptest/player");
  IDspControl* second = nullptr;
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Equalizer, IID_DspControl, &made, nullptr));
  second = static_cast<IDspControl*>(made);
  controls.emplace_back(second);
  ASSERT_EQ(kOk, second->LoadSettings(other.Get()));
  double gain = 0;
  EXPECT_EQ(kOk, FaceOf<IDspControlPeer>(second, IID_DspControlPeer)->GetBandGain(2, &gain));
  EXPECT_EQ(0.25, gain);
}

// GetEQData then SetEQData keeps every band of every layout exactly, also
// those whose numbers have more digits than "%g" writes.
TEST_F(EqualizerControlTest, EqDataRoundTripsEveryLayout) {
  for (int count : {1, 20, 150, 200}) {
    ASSERT_EQ(kOk, peer->SetNumBands(count));
    const std::vector<EqualizerBandParams> before = Bands();
    EXPECT_EQ("set", Value(":player.equalizer.SetEQData(:player.equalizer.GetEQData())")) << count;
    EXPECT_TRUE(Same(before, Bands())) << count << " bands";
  }
  EqualizerBandArray odd;
  odd.Append({12403.125, 0.1, 0.123456789});
  odd.Append({1.0 / 3.0, 47999.99999, -0.987654321});
  odd.Append({0.0, 1e-7, 1.0});
  ASSERT_EQ(kOk, peer->SetBands(odd));
  const std::vector<EqualizerBandParams> before = Bands();
  EXPECT_EQ("set", Value(":player.equalizer.SetEQData(:player.equalizer.GetEQData())"));
  EXPECT_TRUE(Same(before, Bands()));
  // Native bounds: a count of 0 or 201, a value out of its range.
  EqualizerBandArray bad;
  EXPECT_EQ(kErrOutOfRange, peer->SetBands(bad));
  EXPECT_EQ(kErrOutOfRange, peer->SetNumBands(201));
  bad.Append({-1.0, 100.0, 0.0});
  EXPECT_EQ(kErrInvalidParameter, peer->SetBands(bad));
  bad[0] = {100.0, 48000.5, 0.0};
  EXPECT_EQ(kErrInvalidParameter, peer->SetBands(bad));
  bad[0] = {100.0, 100.0, std::nan("")};
  EXPECT_EQ(kErrInvalidParameter, peer->SetBands(bad));
  EXPECT_EQ(kErrInvalidParameter, peer->SetBandGain(0, std::nan("")));
  EXPECT_TRUE(Same(before, Bands())) << "refused bands change nothing";
}

// Records each call of OnParamsChanged.
class CountingListener final : public IDspParamListener {
 public:
  void OnParamsChanged() override { ++calls; }
  int calls = 0;
};

// "eqchanged" with "true" for a new layout and "false" for new gains,
// "valchanged" alone; the native listeners hear every change too.
TEST_F(EqualizerControlTest, EveryChangeTellsListenersAndCallbacksWhatChanged) {
  CountingListener eqListener, pabListener;
  ASSERT_EQ(kOk, peer->SetListener(&eqListener, true));
  EXPECT_EQ(kErrAlreadyExists, peer->SetListener(&eqListener, true));
  ASSERT_EQ(kOk, values->SetListener(&pabListener, true));
  EXPECT_EQ("registered", Value(":player.equalizer.RegisterChangeCallback(\"eqchanged\", \"last = $params;\")"));
  EXPECT_EQ("registered", Value(":player.PitchAmpBal.RegisterChangeCallback(\"valchanged\", \"last = $params;\")"));
  struct Step {
    const char* script;
    const char* params;
  } const steps[] = {
      {":player.equalizer.SetNumBands(30)", "{eqchanged,true}"},
      {":player.equalizer.SetBandGain(3, 0.5)", "{eqchanged,false}"},
      {":player.equalizer.Reset()", "{eqchanged,false}"},
      {":player.equalizer.SetEQData(:player.equalizer.GetEQData())", "{eqchanged,true}"},
      {":player.PitchAmpBal.SetPitch(2)", "{valchanged}"},
      {":player.PitchAmpBal.SetBalance(-0.5)", "{valchanged}"},
  };
  for (const Step& s : steps) {
    Value("last = 0");
    Value(s.script);
    EXPECT_EQ(s.params, SkinChild("last")) << s.script;
  }
  EXPECT_EQ(4, eqListener.calls);
  EXPECT_EQ(2, pabListener.calls);
  // Refused changes tell nobody.
  Run(":player.equalizer.SetBandGain(99, 0.5)");
  Run(":player.PitchAmpBal.SetPitch(99)");
  EXPECT_EQ(4, eqListener.calls);
  EXPECT_EQ(2, pabListener.calls);
  ASSERT_EQ(kOk, peer->SetListener(&eqListener, false));
  EXPECT_EQ(kErrNotFound, peer->SetListener(&eqListener, false));
  ASSERT_EQ(kOk, values->SetListener(&pabListener, false));
  peer->Reset();
  values->SetPitch(1.0);
  EXPECT_EQ(4, eqListener.calls);
  EXPECT_EQ(2, pabListener.calls);
}

// A listener that asks the control from another thread: that thread must get
// its answer while the listener still runs, so the control holds no lock then.
class CrossThreadListener final : public IDspParamListener {
 public:
  explicit CrossThreadListener(IDspControlPeer* peer) : m_peer(peer) {}
  void OnParamsChanged() override {
    auto asked = std::async(std::launch::async, [this] { return m_peer->GetNumBands(); });
    answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  bool answered = false;

 private:
  IDspControlPeer* m_peer;
};

IDspControlPeer* g_probed = nullptr;
bool g_probeAnswered = false;

// The skin's native method Probe: the same question from a callback script.
int ProbeMethod(ScriptCallContext*) {
  auto asked = std::async(std::launch::async, [] { return g_probed->GetNumBands(); });
  g_probeAnswered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  return kOk;
}

TEST_F(EqualizerControlTest, ListenersAndCallbacksRunAfterTheLocksAreLeft) {
  CrossThreadListener listener(peer);
  ASSERT_EQ(kOk, peer->SetListener(&listener, true));
  g_probed = peer;
  g_probeAnswered = false;
  dsptest::ContainerOf(skin.Get())
      ->RegisterMethod(Wide("Probe"), Wide("probe"), false, &ProbeMethod, skin.Get(), 0, 0);
  EXPECT_EQ("registered", Value(":player.equalizer.RegisterChangeCallback(\"eqchanged\", \"Probe();\")"));
  EXPECT_EQ("set", Value(":player.equalizer.SetBandGain(1, 0.5)"));
  EXPECT_TRUE(listener.answered);
  EXPECT_TRUE(g_probeAnswered);
  // A callback may call back into the control it was fired by.
  EXPECT_EQ("registered",
            Value(":player.equalizer.RegisterChangeCallback(\"eqchanged\", \"seen = :player.equalizer.GetBandGain(1);\")"));
  EXPECT_EQ("set", Value(":player.equalizer.SetBandGain(1, 0.75)"));
  EXPECT_EQ("0.75", SkinChild("seen"));
  ASSERT_EQ(kOk, peer->SetListener(&listener, false));
}

// Registrations: duplicates run twice and go together; an empty event runs
// for every event; events run as spelt but are removed whatever their case;
// a script that unregisters and registers during a Fire; a registration
// whose object is gone disappears at the next Fire without running.
TEST_F(EqualizerControlTest, ChangeCallbacksFollowTheirRegistrations) {
  const std::string eq = ":player.equalizer.";
  Value("n = 0; any = 0; spelt = 0");
  Value(eq + "RegisterChangeCallback(\"eqchanged\", \"n = n + 1;\")");
  Value(eq + "RegisterChangeCallback(\"eqchanged\", \"n = n + 1;\")");
  Value(eq + "RegisterChangeCallback(\"\", \"any = any + 1;\")");
  Value(eq + "RegisterChangeCallback(\"EQChanged\", \"spelt = spelt + 1;\")");
  Value(eq + "Reset()");
  EXPECT_EQ("2", SkinChild("n")) << "both duplicates ran";
  EXPECT_EQ("1", SkinChild("any"));
  EXPECT_EQ("0", SkinChild("spelt")) << "the fired event is compared with regard to case";
  EXPECT_EQ("unregistered", Value(eq + "UnregisterChangeCallback(\"eqCHANGED\")"));
  Value(eq + "Reset()");
  EXPECT_EQ("2", SkinChild("n")) << "one unregister removed both";
  EXPECT_EQ("2", SkinChild("any"));
  EXPECT_EQ("0", SkinChild("spelt"));
  EXPECT_EQ("unregistered", Value(eq + "UnregisterChangeCallback(\"\")"));
  const Ran none = Run(eq + "UnregisterChangeCallback(\"EQChanged\")");
  EXPECT_TRUE(none.Reported("UnregisterChangeCallback: Error registering equalizer callback."))
      << "the other spelling went with eqCHANGED\n"
      << none.AllErrors();

  // During a Fire: the first script removes both registrations (the second
  // then does not run) and adds one, which runs from the next Fire on.
  Value("a = 0; b = 0; c = 0");
  Value(eq + "RegisterChangeCallback(\"eqchanged\", \"a = a + 1; " + eq +
        "UnregisterChangeCallback(\\\"eqchanged\\\"); " + eq +
        "RegisterChangeCallback(\\\"eqchanged\\\", \\\"c = c + 1;\\\");\")");
  Value(eq + "RegisterChangeCallback(\"eqchanged\", \"b = b + 1;\")");
  Value(eq + "Reset()");
  EXPECT_EQ("1", SkinChild("a"));
  EXPECT_EQ("0", SkinChild("b")) << "unregistered before its turn";
  EXPECT_EQ("0", SkinChild("c")) << "registered during the Fire";
  Value(eq + "Reset()");
  EXPECT_EQ("1", SkinChild("a"));
  EXPECT_EQ("1", SkinChild("c"));
  Value(eq + "UnregisterChangeCallback(\"eqchanged\")");

  // An object that goes: its registrations (for this event and another) are
  // dropped at the next Fire, and its script does not run.
  QorPtr<IScriptObject> gone = NewScriptObject("gone");
  ASSERT_TRUE(gone->Attach(nullptr));
  Text handle;
  gone->GetValue(handle);
  const std::string h = dsptest::N(handle);
  Value(eq + "RegisterChangeCallback(\"eqchanged\", \"ran = 1;\", \"" + h + "\")");
  Value(eq + "RegisterChangeCallback(\"other\", \"ran = 1;\", \"" + h + "\")");
  Value(eq + "Reset()");
  IScriptObject* ran = nullptr;
  ASSERT_TRUE(gone->FindChild(Wide("ran"), &ran)) << "ran on its object while it existed";
  ran->Release();
  dsptest::ContainerOf(gone.Get())->RemoveChild(Wide("ran"));
  gone->Detach(nullptr);
  Value(eq + "Reset()");
  EXPECT_FALSE(gone->FindChild(Wide("ran"), &ran));
  for (const char* event : {"eqchanged", "other"}) {
    const Ran after = Run(eq + "UnregisterChangeCallback(\"" + event + "\", \"" + h + "\")");
    EXPECT_TRUE(after.Reported("UnregisterChangeCallback: Error registering equalizer callback.")) << event;
  }
}

// Script texts and object names that came from outside the program are
// refused.
TEST_F(EqualizerControlTest, OutsideTextNeverBecomesACallback) {
  QorPtr<IScriptObject> tag = Make<IScriptObject>(CLSID_ScriptDataObject);
  tag->SetName(Wide("tag"));
  dsptest::DataOf(tag.Get())->SetText(Wide("x = 1;"));
  dsptest::DataOf(tag.Get())->SetMarks(kScriptMarkOutside);
  dsptest::ContainerOf(skin.Get())->AddChild(tag.Get());
  const Ran script = Run(":player.equalizer.RegisterChangeCallback(\"eqchanged\", tag)");
  EXPECT_TRUE(script.Reported("RegisterChangeCallback: Text from outside the program cannot be run as a script."))
      << script.AllErrors();
  const Ran object = Run(":player.PitchAmpBal.RegisterChangeCallback(\"valchanged\", \"x = 1;\", tag)");
  EXPECT_TRUE(object.Reported("RegisterChangeCallback: Text from outside the program cannot name an object."))
      << object.AllErrors();
}

// A set writes the one value it changed: what another writer stored in
// between stays.
TEST_F(EqualizerControlTest, PitchAmpBalWritesOnlyTheValueThatChanged) {
  QorPtr<IPrefs> section = Section(u"dsptest/player/PitchAmpBal");
  ASSERT_EQ(kOk, section->SetDouble(W(u"amplification"), 3.0));
  EXPECT_EQ("set", Value(":player.PitchAmpBal.SetPitch(2)"));
  double pitch = 0, amplification = 0, balance = 0;
  EXPECT_EQ(kOk, section->GetDouble(W(u"pitch"), pitch));
  EXPECT_EQ(2.0, pitch);
  EXPECT_EQ(kOk, section->GetDouble(W(u"amplification"), amplification));
  EXPECT_EQ(3.0, amplification) << "not the control's 1";
  EXPECT_NE(kOk, section->GetDouble(W(u"balance"), balance)) << "never set, never written";
  // A control made on the stored values reads all three.
  ASSERT_EQ(kOk, section->SetDouble(W(u"balance"), 0.25));
  ASSERT_EQ(kOk, pab->LoadSettings(position.Get()));
  double read = 0;
  values->GetAmplification(&read);
  EXPECT_EQ(3.0, read);
  values->GetBalance(&read);
  EXPECT_EQ(0.25, read);
  // Native sets take any value (the filter checks the ranges).
  EXPECT_EQ(kOk, values->SetPitch(100.0));
  EXPECT_EQ("100", Value(":player.PitchAmpBal.GetPitch()"));
}

// Both controls: their faces, the refusal of a second script object of the
// same name, and Detach, after which the control ends with its owner's last
// reference (its methods then find nothing to act on).
TEST_F(EqualizerControlTest, FacesAttachingAndDetaching) {
  struct Face {
    IDspControl* control;
    const Guid* iid;
    bool answers;
  } const faces[] = {
      {eq, &IID_DspControl, true},           {eq, &IID_DspControlPeer, true},  {eq, &IID_ExtensionHost, true},
      {eq, &IID_ScriptObject, true},         {eq, &IID_ScriptContainer, true}, {eq, &IID_PitchAmpBalControl, false},
      {pab, &IID_DspControl, true},          {pab, &IID_PitchAmpBalControl, true},
      {pab, &IID_ExtensionHost, true},       {pab, &IID_ScriptObject, true},
      {pab, &IID_DspControlPeer, false},     {eq, &IID_AudioModule, false},
  };
  for (const Face& f : faces) {
    void* face = nullptr;
    EXPECT_EQ(f.answers, f.control->QueryInterface(*f.iid, &face, false, nullptr) == kOk) << f.iid->ToStringA().Chars();
  }
  EXPECT_EQ(FaceOf<void>(pab, IID_ExtensionHost), static_cast<void*>(values)) << "one host face";

  for (IDspControl* control : {eq, pab}) {
    EXPECT_EQ(kErrUnknown, control->AttachToScriptObject(player.Get())) << "hangs there already";
    EXPECT_EQ(kErrUnknown, control->AttachToScriptObject(nullptr));
  }
  // A control of a second player may not take the name of the first's.
  QorPtr<IScriptObject> held;
  {
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Equalizer, IID_DspControl, &made, nullptr));
    QorPtr<IDspControl> another(static_cast<IDspControl*>(made));
    ASSERT_EQ(kOk, another->LoadSettings(position.Get()));
    EXPECT_EQ(kErrUnknown, another->AttachToScriptObject(player.Get()));
    QorPtr<IScriptObject> other = NewScriptObject("other");
    ASSERT_EQ(kOk, another->AttachToScriptObject(other.Get()));
    void* script = nullptr;
    ASSERT_EQ(kOk, another->QueryInterface(IID_ScriptObject, &script, false, nullptr));
    IScriptObject* function = nullptr;
    ASSERT_TRUE(static_cast<IScriptObject*>(script)->FindChild(Wide("GetNumBands"), &function));
    held = QorPtr<IScriptObject>(function);
    another->Detach();
    IScriptObject* none = nullptr;
    EXPECT_FALSE(other->FindChild(Wide("equalizer"), &none)) << "out of its parent";
  }
  // The control has gone with its last reference; its method finds nothing.
  coretest::ConsoleCapture console;
  IScriptObject* result = nullptr;
  EXPECT_FALSE(held->Call(&result, engine.Get(), nullptr, skin.Get(), nullptr));
  if (result) result->Release();
  bool reported = false;
  for (const auto& [level, text] : console.Lines()) reported |= text == "GetNumBands: Attatched object no longer exists.";
  EXPECT_TRUE(reported);

  for (IDspControl* control : {eq, pab}) {
    control->Detach();
    EXPECT_EQ(kErrInvalidParameter, Run(":player.equalizer.GetNumBands(); :player.PitchAmpBal.GetPitch()").answer);
  }
  EXPECT_EQ(kOk, eq->AttachToScriptObject(player.Get())) << "attached again after Detach";
  EXPECT_EQ(kOk, pab->AttachToScriptObject(player.Get()));
  EXPECT_EQ("20", Value(":player.equalizer.GetNumBands()"));
}

// A running equalizer that is sent the reload message takes the gains the
// control wrote and goes on from where it was: its output is that of an
// equalizer whose gains were changed in place (the same histories), and it
// differs from one that was not told. A GetEQData / SetEQData round trip
// changes nothing it plays.
TEST_F(EqualizerControlTest, ARunningEqualizerTakesTheWrittenBandsWithoutAClick) {
  const AudioFormatFields f = dsptest::Pcm(44100, 2, 16, false);
  EXPECT_EQ("set", Value(":player.equalizer.SetBandGain(10, 0.8)"));
  struct Filter {
    testsupport::QueuedPacketPin pin;
    QorPtr<IAudioModule> module;
  };
  Filter reloaded, untold, inPlace, roundTrip;
  for (Filter* filter : {&reloaded, &untold, &inPlace, &roundTrip}) {
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Equalizer, IID_AudioModule, &made, nullptr));
    filter->module = QorPtr<IAudioModule>(static_cast<IAudioModule*>(made));
    Connect(filter->module.Get(), &filter->pin);
    // The chain's section for the module is named after it: "Equalizer",
    // the control's "equalizer"; the store matches them without case.
    ASSERT_EQ(kOk, Settings(filter->module.Get())->LoadSettings(Section(u"dsptest/player/Equalizer").Get()));
  }
  auto play = [&](Filter& filter, uint32_t seed) {
    Queue(filter.pin, f, dsptest::Noise(f, 1152, seed));
    return Pull(filter.module.Get());
  };
  const std::vector<uint8_t> first = play(reloaded, 7);
  for (Filter* filter : {&untold, &inPlace, &roundTrip}) EXPECT_TRUE(play(*filter, 7) == first);

  // The round trip first, with its own reload: the same bands, the same sound.
  EXPECT_EQ("set", Value(":player.equalizer.SetEQData(:player.equalizer.GetEQData())"));
  Settings(roundTrip.module.Get())->SendMessage(W(kEqualizerReloadSettings), 0);
  EXPECT_TRUE(play(roundTrip, 8) == play(untold, 8)) << "a round trip keeps every band and its history";

  EXPECT_EQ("set", Value(":player.equalizer.SetBandGain(10, -0.6); :player.equalizer.SetBandGain(3, 0.5)"));
  Settings(reloaded.module.Get())->SendMessage(W(kEqualizerReloadSettings), 0);
  ASSERT_EQ(kOk, Settings(inPlace.module.Get())->SetDouble(W(u"bandgain_10"), -0.6));
  ASSERT_EQ(kOk, Settings(inPlace.module.Get())->SetDouble(W(u"bandgain_3"), 0.5));
  play(reloaded, 8);
  play(inPlace, 8);
  for (uint32_t seed : {9u, 10u}) {
    const std::vector<uint8_t> heard = play(reloaded, seed);
    EXPECT_TRUE(heard == play(inPlace, seed)) << "continued where it was, seed " << seed;
    EXPECT_FALSE(heard == play(untold, seed)) << "the new gains are heard, seed " << seed;
  }
}

}  // namespace
