// TextDisplayRecorder: a stand-in for the markup's text display window in an extension host of a
// test's own, for the player elements that set a display's text: it keeps every text it is given,
// in order, so a test sees each update (also one that repeats the text shown).
//
// Threading: SetText from any thread (player events, ticks); Texts from the test's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "testsupport/TestSupport.h"
#include "zml/widgets/ITextDisplay.h"

namespace testsupport {

class TextDisplayRecorder final : public ExtensionObject<TextDisplayRecorder, ITextDisplay> {
 public:
  static constexpr Face kFaces[] = {Face::Of<ITextDisplay>(IID_TextDisplay)};
  explicit TextDisplayRecorder(IQorObject* host) : ExtensionObject(host) {}

  void SetText(const unsigned short* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts.push_back(Narrow(TString<unsigned short>(text)));
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts;
  }

 private:
  friend AttachableObject;
  ~TextDisplayRecorder() = default;
  std::mutex m_lock;
  std::vector<std::string> m_texts;
};

}  // namespace testsupport
