/*
 * Looks at the kind of a request and passes its content to the GUI object. Command lines and
 * execute texts both reach HandleCommandLine as wide words: the first has its words ready, the
 * second is tokenized here. Numbered messages take their own path through RunMessage.
 */
#include "zb2_stub_exe/HandOverWork.h"

#include "framework/foundation/QorClient.h"
#include "framework/foundation/Tokenize.h"
#include "gui/IQuarnGui.h"

namespace {

QorPtr<IQuarnGui> TheGui() {
  QorPtr<IQuarnGui> gui;
  // A failed creation is turned into a null pointer, so callers have one thing to test.
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) < 0) gui.Reset();
  return gui;
}

StringArrayW WideArguments(const std::vector<std::string>& arguments) {
  StringArrayW wide;
  for (const std::string& a : arguments) {
    TString<unsigned short> w;
    w.AssignA(a.data(), static_cast<int>(a.size()));
    wide.Append(w);
  }
  return wide;
}

HandOverAnswer Handled(int64_t value) { return HandOverAnswer{HandOverStatus::Handled, value}; }

HandOverAnswer RunMessage(const HandOverRequest& request) {
  // Tested before the GUI object is asked for, so such a message is answered Handled even when
  // there is none.
  if (request.message < kMessageFirstUser) return Handled(0);
  QorPtr<IQuarnGui> gui = TheGui();
  if (!gui) return HandOverAnswer{HandOverStatus::Dropped, 0};
  bool handled = false;
  intptr_t result = gui->HandleMessage(request.message, static_cast<uintptr_t>(request.first),
                                       static_cast<intptr_t>(request.second), &handled);
  // The result counts only when the call set handled.
  return Handled(handled ? result : 0);
}

}  // namespace

StringArrayW SplitCommandText(const std::string& utf8) {
  TString<unsigned short> text;
  text.AssignA(utf8.data(), static_cast<int>(utf8.size()));
  StringArrayW words;
  TokenizeW(text.Chars(), text.Length(), TokenizerConfigW::ForCommandLine, words);
  return words;
}

HandOverAnswer RunHandOver(const HandOverRequest& request) {
  if (request.kind == HandOverKind::Message) return RunMessage(request);
  QorPtr<IQuarnGui> gui = TheGui();
  if (!gui) return HandOverAnswer{HandOverStatus::Dropped, 0};
  if (request.kind == HandOverKind::CommandLine) {
    gui->HandleCommandLine(WideArguments(request.arguments), 0);
    return Handled(0);
  }
  gui->HandleCommandLine(SplitCommandText(request.text), 0);
  return Handled(kExecuteAccepted);
}
