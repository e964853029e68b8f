/*
 * Chooses the phase by the arguments and orders the steps of the first one. RunFirstPhase binds
 * the framework, runs the interface, copies out what the second phase needs, then releases the
 * object and unbinds before it starts the new process. Nothing is started unless the interface
 * closed normally and left a command line.
 */
#include "uninstaller/UninstallerMain.h"

#include <cstdio>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/x11/MessageBox.h"
#include "uninstaller/ScriptExecutor.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallerObject.h"
#include "uninstaller/UninstallerTexts.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

// The pointer leads into text, which must outlive the call it is passed to.
const unsigned short* OrNull(const TString<unsigned short>& text) { return text.IsEmpty() ? nullptr : text.Chars(); }

bool Exists(const std::string& path) { return platform::PathKind(path.c_str()) != platform::kPathMissing; }

}  // namespace

int StartSecondPhase(const InstallPlaces& places, const std::vector<std::string>& arguments,
                     const ScriptFolder& script) {
  std::string error;
  if (platform::StartProcess(arguments, nullptr, &error)) return kDone;
  // No second phase will take the script or the working copy now, so both are removed here.
  RemoveScriptFolder(script);
  platform::DeletePath(places.workingCopy.c_str());
  char text[512];
  std::snprintf(text, sizeof text, kNoSecondPhaseText, error.c_str());
  platform::x11::ShowMessageBox(kErrorCaption, text);
  return kFailed;
}

std::string FolderHolding(const std::string& root, const char* name) {
  if (root.empty()) return std::string();
  if (Exists(root + "/orvane/" + name)) return root + "/orvane";
  if (Exists(root + "/" + name)) return root;
  return std::string();
}

int RunFirstPhase(const InstallPlaces& places) {
  const TString<unsigned short> hint = Wide(FolderHolding(places.root, "qor.so"));
  const TString<unsigned short> config = Wide(FolderHolding(places.root, "qorlib.conf"));
  if (!QorClient::Attach(OrNull(config), OrNull(hint))) return kFailed;
  QorPtr<UninstallerObject> object(new UninstallerObject(places));
  object->AddRef();
  const InterfaceEnd end = object->RunInterface();
  // Both are copied while the object still exists; it is gone before they are used.
  const std::vector<std::string> secondPhase = object->SecondPhase();
  const ScriptFolder script = object->Script();
  object->Close();
  // The object holds interfaces from the framework's libraries, so it must go before Detach.
  object.Reset();
  QorClient::Detach();
  if (end != InterfaceEnd::kClosed) return kFailed;
  return secondPhase.empty() ? kDone : StartSecondPhase(places, secondPhase, script);
}

int UninstallerMain(int argc, char** argv) {
  const InstallPlaces places = InstallPlacesFor(platform::ExecutablePath());
  // Any argument selects the second phase; a missing token is passed on as empty text.
  if (argc > 1) return RunUninstallScript(places, argv[1], argc > 2 ? argv[2] : "");
  return RunFirstPhase(places);
}
