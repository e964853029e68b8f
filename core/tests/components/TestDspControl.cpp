// core_testcontrols.so: one DSP control class that counts its calls.
#include <atomic>

#include "audio/system/contract/IAudioModule.h"
#include "core/tests/components/ITestDspControl.h"
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/QorObject.h"

namespace {

// Counts the three calls a player makes on a DSP control and ignores their arguments, so null
// pointers are fine here. Each call succeeds.
class TestDspControl final : public QorObject<TestDspControl, IDspControl, ITestDspControl> {
 public:
  // Pairs each interface with its ID; the second entry exposes the counters.
  static constexpr Face kFaces[] = {Face::Of<IDspControl>(IID_DspControl),
                                    Face::Of<ITestDspControl>(IID_TestDspControl)};

  int LoadSettings(IPrefs*) override {
    ++m_loads;
    return kOk;
  }
  int AttachToScriptObject(IScriptObject*) override {
    ++m_attaches;
    return kOk;
  }
  int Detach() override {
    ++m_detaches;
    return kOk;
  }
  int Loads() override { return m_loads; }
  int Attaches() override { return m_attaches; }
  int Detaches() override { return m_detaches; }

 private:
  // Atomic, so a test may read a count while another thread is raising it.
  std::atomic<int> m_loads{0}, m_attaches{0}, m_detaches{0};
};

// Creation accepts the control's ID alone: asking for IID_TestDspControl here fails, although
// kFaces lists it.
int Create(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != IID_DspControl) return kErrUnknownType;
  return HandOutNew<TestDspControl, IDspControl>(out);
}

const ComponentClass kClasses[] = {
    {CLSID_TestDspControl, "test DSP control", &CATID_DspControls, &Create},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
