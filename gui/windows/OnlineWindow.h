// OnlineWindow: the window type CLSID_OnlineWindowType, an empty frame that fills itself with an
// interface window of a package (OnlinePackage.h): on the first run the welcome package's
// "mainwelcomewindow", else the online-content package's "contentwindow", created as the online
// window's child.
//
// Each time the window is inserted into a toolkit window it starts one background run:
//   1. the welcome is due when "showwelcomescreen" of section "onlinecontent" says so (stored as
//      true when absent); with "Welcome.zip" beside the program it is marked shown and its window
//      made;
//   2. unless "disableonlinecontent" is set or "contentupdatedate" (seconds since 1970, UTC) lies
//      ahead, the download address is fetched and replaces "Online.zip" once it came whole and opens
//      as an archive; the new package is shown when the welcome was not;
//   3. when nothing was shown, the "Online.zip" there is (the earlier copy) is.
// The download address is "zimbrel_online_url" of section "zimbrel/gui", read when the window is
// configured; while it is empty (as it is until the user sets it) nothing is fetched at all.
//
// Looks: the interface's property set "ZB2_OnlineWindow": "img_background" (an image style drawn
// over the whole window) and "rect_borderoffset" (the border offsets a display window insets it by).
// A display window shows it through its IComponentWindow face (a centre display titled
// "OnlineWindow").
//
// Threading: the run is a thread of its own; it reaches the network and the disk only, and hands
// each window it wants made to the GUI thread (IToolkit::Post), never waiting for it there. When
// the window leaves its toolkit window, the abort event stops the download at once (the temporary
// is removed) and the window waits for the run to end; content still to be made is then dropped.
// The closing flag, the abort event and the content (under its lock) are all the run shares.
//
// Ownership: the host holds the kind. The run and each window handed to the GUI thread hold a
// reference to the online window (through its host) until they are done; the content window is
// held while the online window stands in a toolkit window.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TString.h"
#include "gui/IComponentWindow.h"
#include "gui/windows/CentreComponent.h"
#include "ioworks/archives/IArchive.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "toolkit/element/ElementBase.h"

class IPrefs;
class IQuarnGui;
class IZmlImageStyle;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

class OnlineWindow final : public ElementBase {
 public:
  // A window of a package: its ZML resource, interface and window name.
  struct PackageWindow {
    const char* resource;
    const char16_t* packageId;
    const char16_t* windowName;
  };

  explicit OnlineWindow(IQorObject* outer);
  ~OnlineWindow() override;

  static IElement* Make(IExtensionHost* host);
  // The style reader: the download address and the interface's property set "ZB2_OnlineWindow".
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
  static OnlineWindow* From(IElement* window);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  friend class CentreComponent<OnlineWindow>;
  static constexpr const char16_t* kComponentTitle = u"OnlineWindow";
  using Component = CentreComponent<OnlineWindow>;
  void ComponentBorder(int32_t* out) const;
  struct ShowRequest;

  void StartRun();
  void StopRun();
  static unsigned RunMain(void* self);
  void Run();
  bool ShowWelcome(IQuarnGui* gui, IPrefs* content);
  bool DownloadDue(IPrefs* content) const;
  bool Closing() const;
  // Hands the window of that package to the GUI thread; false when it cannot be handed over.
  bool Show(QorPtr<IArchive> archive, const PackageWindow& what);
  static void ShowOnGuiThread(void* request);

  // Settings, written by Configure before the window shows.
  std::string m_url;
  QorPtr<IZmlImageStyle> m_background;
  int32_t m_border[4] = {0, 0, 0, 0};

  platform::Event m_abort{platform::EventReset::Manual};
  std::atomic<bool> m_closing{false};
  std::unique_ptr<platform::Thread> m_run;  // on the thread that inserts and detaches the window

  std::mutex m_contentLock;
  QorPtr<IElement> m_content;  // under m_contentLock
  Component m_component{this};
};

}  // namespace gui
