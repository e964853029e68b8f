/*
 * Decides whether this start becomes the player or hands its command line to one already running.
 * The instance lock makes the choice: the start that gets it serves the socket, attaches the
 * framework and runs the application, while one that does not tries the socket for some rounds.
 * Requests that arrive while the application is starting wait in GuiDispatch until RunApplication
 * opens it.
 */
#include "zb2_stub_exe/Launcher.h"

#include <vector>

#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IQuarnGui.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/x11/MessageBox.h"
#include "toolkit/IToolkit.h"
#include "zb2_stub_exe/GuiDispatch.h"
#include "zb2_stub_exe/HandOverClient.h"
#include "zb2_stub_exe/HandOverServer.h"
#include "zb2_stub_exe/HandOverWork.h"
#include "zb2_stub_exe/LauncherPaths.h"
#include "zb2_stub_exe/Splash.h"

namespace {

std::string Narrow(const TString<unsigned short>& wide) {
  TString<char> a(wide);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

const unsigned short* OrNull(const TString<unsigned short>& s) { return s.IsEmpty() ? nullptr : s.Chars(); }

enum class SecondStart { Ended, BecameFirst };

// The command line goes over as its words, each exactly as it came.
std::string CommandLineRequest(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Without words the request is empty, which makes TryHandOver only connect; HandOver then ends
  // this start on Connected.
  return words.empty() ? std::string() : EncodeCommandLine(words);
}

SecondStart HandOver(const InstancePlace& place, const std::string& request, platform::NamedMutex& lock) {
  for (int round = 0; round < kHandOverRounds; ++round) {
    // The caller has just failed to get the lock, so round 0 goes straight to the socket. Later
    // rounds try the lock again, since the player may have ended meanwhile; it is then held
    // through the caller's object.
    if (round > 0 && lock.Lock(0)) return SecondStart::BecameFirst;
    HandOverAnswer answer;
    HandOverAttempt attempt = TryHandOver(place.socketPath, request, &answer);
    if (attempt == HandOverAttempt::Connected) return SecondStart::Ended;
    // Dropped ends this start too; Closing, like no listener or no answer, leads to another round.
    if (attempt == HandOverAttempt::Answered && answer.status != HandOverStatus::Closing) return SecondStart::Ended;
    platform::SleepMs(kHandOverPauseMs);
  }
  platform::WriteStandardError(kNoAnswerLine);
  return SecondStart::Ended;
}

// Hands the loop's requests over to the GUI thread while the application runs.
void RunApplication(IApplication* application, GuiDispatch& dispatch) {
  QorPtr<IToolkit> toolkit;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, toolkit.Out(), nullptr) < 0) toolkit.Reset();
  // With no toolkit Open does nothing: requests stay queued through Run until Close answers them
  // Closing.
  dispatch.Open(toolkit.Get());
  application->Run();
  dispatch.Close();
  application->Shutdown();
}

void StartApplication(const StringArrayW& arguments, Splash& splash, GuiDispatch& dispatch) {
  const ApplicationClass pair = ChooseApplicationClass(arguments);
  QorPtr<IApplication> application;
  if (QorClient::CreateInstance(pair.clsid, pair.iid, application.Out(), nullptr) < 0 || !application) return;
  if (application->Start(arguments, 0, nullptr) >= 0) {
    splash.Hide();
    RunApplication(application.Get(), dispatch);
  }
}

void RunFirstInstance(const LauncherPaths& paths, const StringArrayW& arguments, const InstancePlace& place,
                      bool haveLock) {
  // Declared before the server and so destroyed after it, because the server keeps a reference to
  // it.
  GuiDispatch dispatch(&RunHandOver);
  HandOverServer server(dispatch);
  // Without the socket the player still runs; it only cannot take hand-overs.
  if (haveLock && !place.socketPath.empty()) server.Listen(place.socketPath);
  Splash splash;
  splash.Show(Narrow(paths.executableFolder) + "/" + kSplashPictureName);
  if (!QorClient::Attach(OrNull(paths.configFolder), OrNull(paths.frameworkHint))) {
    splash.Hide();
    platform::x11::ShowMessageBox(kPreloadErrorCaption, kPreloadErrorText);
  } else {
    StartApplication(arguments, splash, dispatch);
    splash.Hide();
    dispatch.Close();
    QorClient::Detach();
  }
  // Must come before Stop, which waits for the connection threads: one blocked in Handle ends only
  // when its request is answered. After a failed Attach this is the call that answers them.
  dispatch.Close();
  server.Stop();
}

}  // namespace

ApplicationClass ChooseApplicationClass(const StringArrayW& arguments) {
  ApplicationClass pair{CLSID_Zimbrel2, IID_Application};
  // Entry 0 is the program's own path, so the search starts at 1.
  for (int i = 1; i < arguments.Count(); ++i)
    if (arguments[i].Equals(W(u"-s"))) pair = ApplicationClass{CLSID_MediaCore, IID_MediaCoreStart};
  return pair;
}

StringArrayW ArgumentList(const TString<unsigned short>& ownPath, int argc, char** argv) {
  StringArrayW arguments;
  arguments.Append(ownPath);
  for (int i = 1; i < argc; ++i) {
    TString<unsigned short> word;
    word.AssignA(argv[i]);
    arguments.Append(word);
  }
  return arguments;
}

int RunLauncher(int argc, char** argv) {
  const InstancePlace place = FindInstancePlace();
  platform::NamedMutex lock;
  const bool haveMutex = !place.folder.empty() && lock.Create(place.lockName.c_str(), place.folder);
  // Without a lock to take (the instance folder refused) every start is a player of its own.
  if (haveMutex && !lock.Lock(0) &&
      HandOver(place, CommandLineRequest(argc, argv), lock) == SecondStart::Ended)
    return 0;
  const LauncherPaths paths = FindLauncherPaths();
  // If haveMutex is true here, the lock is also held, taken either at once or by HandOver, as
  // Listen requires.
  RunFirstInstance(paths, ArgumentList(paths.ownPath, argc, argv), place, haveMutex);
  return 0;
}
