// The process the toolkit's loop tests run in: a private X server as DISPLAY, the framework bound to
// the test configuration, and tovrin's shared objects made through it. The toolkit is one per
// process, so what it answers before Init is taken once, before anything initialises it.
#pragma once

#include <functional>

#include "toolkit/IClipboard.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindowList.h"

namespace guitest {

IToolkit* Toolkit();  // initialised on the calling (main) thread
IClipboard* Clipboard();
IWindowList* WindowList();
const char* DisplayName();

// What the toolkit answered before Init.
struct BeforeInit {
  int run;
  int quit;
};
const BeforeInit& AnswersBeforeInit();

// Runs the GUI loop on the calling thread while work runs on a worker; the worker then quits the
// loop with code. Answers Run's answer.
int RunLoopWith(const std::function<void()>& work, int code);

}  // namespace guitest
