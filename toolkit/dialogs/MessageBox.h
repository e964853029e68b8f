#pragma once
// The toolkit's message box: a caption, a text and an OK button, shown modal to the caller.
//
// Where it goes: the log hook first (ZB2_MESSAGEBOX_LOG, platform/MessageBoxLog.h), which records
// the caption and the text and answers OK at once; else the box on the display, which returns once
// the user has closed it; else, without a display, standard error. Every box is answered OK.
//
// Threading: any thread; the box does not return before it was answered. On the GUI thread the box
// waits on a thread of its own while a loop nested in the GUI loop (Toolkit::RunNested) goes on
// serving the windows and the posted calls.

#include "framework/foundation/TString.h"

namespace dialogs {

enum MessageBoxAnswer : int32_t { kAnswerOk = 1 };

MessageBoxAnswer ShowMessageBox(const TStringW& caption, const TStringW& text);

}  // namespace dialogs
