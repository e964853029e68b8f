#include "toolkit/dialogs/MessageBox.h"

#include "platform/x11/MessageBox.h"

namespace dialogs {

MessageBoxAnswer ShowMessageBox(const TStringW& caption, const TStringW& text) {
  platform::x11::ShowMessageBox(TStringA(caption).Chars(), TStringA(text).Chars());
  return kAnswerOk;
}

}  // namespace dialogs
