// Launcher: the program zimbrel2, which the user starts. It keeps the player to one instance per user
// and display, hands a second start's command line to the running player, shows the splash while the
// player loads, binds the framework and runs the application object (gui/IApplication.h) through
// Start, Run and Shutdown on the main thread. It holds no player logic of its own.
//
// A start, step by step:
//   1. Take the instance lock (LauncherPaths.h: its place) without waiting. When another start holds
//      it, hand the command line over to that one (HandOver) and end.
//   2. Listen for hand-overs (HandOverServer), show the splash, bind the framework; when the
//      framework cannot be loaded, say so in a message box and end.
//   3. Make the application ("-s" on the command line asks for the media core's start pair instead,
//      which nothing serves, so such a start ends quietly), Start it; when it started, take the
//      splash down, open the hand-over to the GUI loop and Run, then Shutdown; Release it.
//   4. Take the splash down if it is still there, unbind the framework, stop listening, let go of the
//      lock. The program always ends with 0.
//
// A second start tries kHandOverRounds times, kHandOverPauseMs apart: each round it tries the lock
// (the player it found may be ending: then this start becomes the player) and the socket. The command
// line (without the program's own name; an empty one sends nothing) goes over once someone listens,
// and the start ends when the player has handled it. After the last round it gives up with
// kNoAnswerLine on standard error.
//
// Threading: the main thread does all of this; the hand-over's and the splash's threads are their own.
#pragma once

#include <cstdint>
#include <string>

#include "framework/foundation/Guid.h"
#include "framework/foundation/TArray.h"

constexpr int kHandOverRounds = 50;
constexpr uint32_t kHandOverPauseMs = 100;
constexpr const char* kNoAnswerLine =
    "zimbrel2: the running player did not answer; the command line was not handed over.\n";
constexpr const char* kPreloadErrorCaption = "Fatal Zimbrel 2 Preload Error";
constexpr const char* kPreloadErrorText = "Error! Unable to load QOR.";
// The picture beside the program.
constexpr const char* kSplashPictureName = "splash.ppm";

struct ApplicationClass {
  Guid clsid;
  Guid iid;
};
// The application pair, or the media core's (CLSID_MediaCore, IID_MediaCoreStart) when some argument from index 1 on is exactly "-s".
ApplicationClass ChooseApplicationClass(const StringArrayW& arguments);
// Element 0 the launcher's own path, then the command line's arguments.
StringArrayW ArgumentList(const TString<unsigned short>& ownPath, int argc, char** argv);

int RunLauncher(int argc, char** argv);
