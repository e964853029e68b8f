// The library zb2_audio_dsps.so as the framework sees it: its class objects
// and what they make for each interface, its registration calls in order, and
// the lines the build's registration wrote into the test's qorlib.conf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/filters/dsps/DspLibraryErrors.h"
#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalModule.h"
#include "core/player/IDspControl.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorObject.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "zb_test_paths.h"

namespace {

// The characters are copied into the returned std::string before the full expression ends, so the
// result does not depend on what ToStringA leaves behind. Expected and recorded lines both go
// through here, so the two sides spell a Guid the same way.
std::string Text(const Guid& g) { return g.ToStringA().Chars(); }

// Records every call of the registrar as a line; refuses the call numbered
// failAt (from 1).
class RecordingRegistrar final : public QorObject<RecordingRegistrar, IQorRegistrar> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // Answers with an error and adds nothing to calls, like the other overrides that return fixed
  // answers. Only AddFactory and AddAnalog leave a trace that a test can compare.
  int RegisterLibrary(bool, const unsigned short*, int, const unsigned short*) override { return kErrUnknown; }
  // The wide-character argument is left unnamed and out of the line, so a mismatch in calls can
  // only come from the sign, the class id, the name or the order.
  int AddFactory(bool add, const Guid& clsid, const unsigned short*, const char* name) override {
    return Record(std::string(add ? "+" : "-") + "factory " + Text(clsid) + " " + name);
  }
  int AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) override {
    return Record(std::string(add ? "+" : "-") + "analog " + Text(category) + " " + Text(clsid) + " " + name);
  }
  void SetPersistent(bool) override {}
  bool IsPersistent() override { return false; }
  int LoadConfig() override { return 1; }
  int UnloadAll() override { return kOk; }
  int SetConfigDirectory(const unsigned short*) override { return kOk; }

  std::vector<std::string> calls;
  // Zero refuses nothing: the comparison in Record runs after the push, when the size is already
  // at least 1.
  size_t failAt = 0;

 private:
  // The line is stored before the answer is chosen, so a refused call is counted too. With failAt
  // = 3, the third call returns kErrUnknown and calls then holds three lines.
  int Record(const std::string& line) {
    calls.push_back(line);
    return calls.size() == failAt ? kErrUnknown : kOk;
  }
};

// The sign is the only difference between adding and removing: both passes expect the same order,
// factories first, and removal is not reversed. The result is compared as a whole vector, so a
// swapped, missing or extra call fails the test.
std::vector<std::string> ExpectedCalls(const char* sign) {
  const std::string f = Text(CATID_DspFilters), c = Text(CATID_DspControls);
  const std::string eq = Text(CLSID_Equalizer), pab = Text(CLSID_PitchAmpBal);
  const std::string s = sign;
  return {s + "factory " + eq + " Zimbrel 2 Built-in DSP Filters",
          s + "factory " + pab + " Zimbrel 2 Built-in DSP Filters",
          s + "analog " + f + " " + eq + " Equalizer",
          s + "analog " + f + " " + pab + " Pitch/Amp/Balance",
          s + "analog " + c + " " + eq + " Equalizer Control",
          s + "analog " + c + " " + pab + " Pitch/Amp/Balance Control"};
}

// The library's own exports, loaded beside the framework's copy.
class DspExports : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp early and gtest skips the test body, so the tests can call
  // both pointers without checking them.
  void SetUp() override {
    module = platform::LoadModule(ZB_AUDIO_DSPS_SO, nullptr);
    ASSERT_NE(nullptr, module) << platform::LastModuleErrorText();
    factory = reinterpret_cast<QOFactoryProc>(platform::FindSymbol(module, "QOFactory"));
    registerQor = reinterpret_cast<RegisterQORProc>(platform::FindSymbol(module, "RegisterQOR"));
    ASSERT_NE(nullptr, factory);
    ASSERT_NE(nullptr, registerQor);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, hence the null check. Once the module is freed, both
    // function pointers and any object whose code lives in it are unusable.
    if (module) platform::FreeModule(module);
  }
  void* module = nullptr;
  QOFactoryProc factory = nullptr;
  RegisterQORProc registerQor = nullptr;
};

TEST_F(DspExports, RegisterQorMakesTheSixCallsInOrderAndStopsAtTheFirstRefusal) {
  const TString<unsigned short> wide = testsupport::Wide(ZB_AUDIO_DSPS_SO);
  const unsigned short* path = wide.Chars();
  for (bool add : {true, false}) {
    // A fresh registrar for each pass, because calls only grows and the removal pass must not see
    // the lines of the first.
    QorPtr<RecordingRegistrar> registrar(new RecordingRegistrar);
    registrar->AddRef();
    EXPECT_EQ(kOk, registerQor(add, registrar.Get(), path));
    EXPECT_EQ(ExpectedCalls(add ? "+" : "-"), registrar->calls);
  }
  QorPtr<RecordingRegistrar> refusing(new RecordingRegistrar);
  refusing->AddRef();
  // The two factory lines and then the Equalizer's filter analog: the third is refused, its code
  // must come back from registerQor, and the remaining three calls must not be made.
  refusing->failAt = 3;
  EXPECT_EQ(kErrUnknown, registerQor(true, refusing.Get(), path));
  EXPECT_EQ(3u, refusing->calls.size());
}

TEST_F(DspExports, QoFactoryServesOnlyTheTwoClasses) {
  for (const Guid* clsid : {&CLSID_Equalizer, &CLSID_PitchAmpBal}) {
    IQorFactory* made = nullptr;
    ASSERT_EQ(kOk, factory(*clsid, &made));
    ASSERT_NE(nullptr, made);
    void* face = reinterpret_cast<void*>(1);
    // What QOFactory hands out is the class object, not a filter, so it must not answer to a
    // module interface itself.
    EXPECT_EQ(kErrUnknownType, made->QueryInterface(IID_AudioModule, &face, true, nullptr));
    // Must come before TearDown unloads the library that made the object.
    made->Release();
  }
  IQorFactory* untouched = reinterpret_cast<IQorFactory*>(0x1);
  // A category id names a group in the registration, not a class, so the lookup must refuse it.
  EXPECT_EQ(kErrUnknownType, factory(CATID_DspFilters, &untouched));
}

// Through the framework: what each class makes for each interface.
class DspClasses : public audiotest::BoundTest {};

// The table is not symmetric: the Equalizer class also makes a PitchAmpBal filter when asked for
// that interface, while the PitchAmpBal class refuses the equalizer's.
TEST_F(DspClasses, EachClassMakesTheFilterTheInterfaceAsksFor) {
  struct Case {
    const Guid* clsid;
    const Guid* iid;
    int answer;
    // Null marks a row where creation must fail, and the loop then skips the checks on the object.
    const char* made;  // its "modulename"
  } const cases[] = {
      {&CLSID_Equalizer, &IID_AudioModule, kOk, "Equalizer"},
      {&CLSID_Equalizer, &IID_EqualizerModule, kOk, "Equalizer"},
      {&CLSID_Equalizer, &IID_PitchAmpBalModule, kOk, "PitchAmpBal"},
      {&CLSID_PitchAmpBal, &IID_AudioModule, kOk, "PitchAmpBal"},
      {&CLSID_PitchAmpBal, &IID_PitchAmpBalModule, kOk, "PitchAmpBal"},
      {&CLSID_PitchAmpBal, &IID_EqualizerModule, kErrUnknownType, nullptr},
      // A control object needs the markup module for its script object; this
      // suite's configuration has none (dsps_control_tests makes them).
      {&CLSID_Equalizer, &IID_DspControl, kErrOutOfMemory, nullptr},
      {&CLSID_PitchAmpBal, &IID_DspControl, kErrOutOfMemory, nullptr},
      {&CLSID_PitchAmpBal, &IID_StreamReader, kErrUnknownType, nullptr},
  };
  for (const Case& c : cases) {
    IAudioModule* m = nullptr;
    // The result is read as an IAudioModule whichever interface was asked for, so a new row with a
    // name in made needs an interface whose pointer can be used that way.
    ASSERT_EQ(c.answer, QorClient::CreateInstance(*c.clsid, *c.iid, reinterpret_cast<void**>(&m), nullptr))
        << Text(*c.clsid) << " " << Text(*c.iid);
    if (!c.made) continue;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.made, NameOf(m));
    // Both faces of the filter and its settings answer on the same object.
    void* face = nullptr;
    // These queries pass false and their faces are never released; the one Release below gives
    // back the reference from CreateInstance.
    EXPECT_EQ(kOk, m->QueryInterface(*c.iid, &face, false, nullptr));
    EXPECT_EQ(kOk, m->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
    EXPECT_EQ(kErrUnknownType, m->QueryInterface(IID_StreamReader, &face, false, nullptr));
    m->Release();
  }
}

// The library's own reference to the error texts, for its control objects:
// at hand while the framework is bound, gone with the library's teardown.
TEST_F(DspClasses, TheErrorTextsAreAtHandUntilTheTeardown) {
  IErrorStrings* errors = DspErrorTexts();
  ASSERT_NE(nullptr, errors);
  EXPECT_EQ(errors, DspErrorTexts()) << "taken once";
  EXPECT_NE(nullptr, errors->FindSet("MediaSystem"));
  // Comes last, since errors must not be used once the library has dropped its reference.
  ReleaseDspErrorTexts();
}

// Needs neither fixture: it only reads the configuration as text, and checks that each line is
// present, not the order or what else the file holds.
TEST(DspRegistration, TheWrittenConfigurationHoldsTheFactoryAndAnalogLines) {
  const std::string conf = testsupport::ReadFileBytes(testsupport::TestLibraryConfig());
  const std::string f = Text(CATID_DspFilters), c = Text(CATID_DspControls);
  const std::string eq = Text(CLSID_Equalizer), pab = Text(CLSID_PitchAmpBal);
  // The file is expected to hold the resolved path in quotes, so the build's path goes through
  // RealPath before the comparison.
  const std::string so = "\"" + platform::RealPath(ZB_AUDIO_DSPS_SO) + "\"";
  // Each line is searched for together with its "\r\n", so trailing text or a bare "\n" ending
  // counts as a miss.
  for (const std::string& line :
       {"factory " + eq + " " + so + " \"Zimbrel 2 Built-in DSP Filters\"",
        "factory " + pab + " " + so + " \"Zimbrel 2 Built-in DSP Filters\"",
        "analog " + f + " " + eq + " \"Equalizer\"", "analog " + f + " " + pab + " \"Pitch/Amp/Balance\"",
        "analog " + c + " " + eq + " \"Equalizer Control\"",
        "analog " + c + " " + pab + " \"Pitch/Amp/Balance Control\""})
    EXPECT_NE(std::string::npos, conf.find(line + "\r\n")) << line << "\n" << conf;
}

}  // namespace
