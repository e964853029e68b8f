#include "gui/windows/OnlineWindow.h"

#include <ctime>

#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/InterfaceWindowEvents.h"
#include "gui/windows/OnlinePackage.h"
#include "gui/windows/PlayerElements.h"
#include "gui/windows/WindowKind.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlElement.h"
#include "stream/INetStream.h"
#include "surface/ISurface.h"
#include "toolkit/IToolkit.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

namespace {

// {0D6B3E52-8A47-4C19-B3F0-72E95A1C4D86}: the kind itself, found through its window's host.
constexpr Guid IID_OnlineWindowKind = {0x0D6B3E52, 0x8A47, 0x4C19, {0xB3, 0xF0, 0x72, 0xE9, 0x5A, 0x1C, 0x4D, 0x86}};

constexpr char16_t kAddressSection[] = u"zimbrel/gui";
constexpr char16_t kAddressItem[] = u"zimbrel_online_url";
constexpr char16_t kContentSection[] = u"onlinecontent";
constexpr char16_t kShowWelcomeItem[] = u"showwelcomescreen";
constexpr char16_t kDisabledItem[] = u"disableonlinecontent";
constexpr char16_t kUpdateDateItem[] = u"contentupdatedate";

// The two packages' windows.
constexpr OnlineWindow::PackageWindow kWelcomeWindow = {"welcome.xml", u"teamzimbrel/zimbrel2_online/welcome",
                                                        u"mainwelcomewindow"};
constexpr OnlineWindow::PackageWindow kContentWindow = {"zb2_online.xml", u"teamzimbrel/zimbrel2_online/online",
                                                        u"contentwindow"};

// How the content is attached: a child in the online window's own toolkit window.
constexpr uint32_t kChildAttach = 3;
constexpr uint32_t kAllStates = 7;

QorPtr<IPrefs> OpenSection(const char16_t* path) {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(path), true) != kOk)
    prefs.Reset();
  return prefs;
}

// The download address as the user set it; empty (nothing is fetched) when unset or unreadable.
std::string ReadAddress() {
  QorPtr<IPrefs> prefs = OpenSection(kAddressSection);
  TString<char> address;
  if (!prefs || prefs->GetStringA(W(kAddressItem), address) != kOk) return std::string();
  return std::string(address.Chars(), static_cast<size_t>(address.Length()));
}

// The network stream of the download, with the media core's proxy settings.
QorPtr<INetStream> NetworkStream() {
  QorPtr<INetStream> stream;
  if (QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, stream.Out(), nullptr) != kOk || !stream)
    return QorPtr<INetStream>();
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) == kOk && core)
    core->ApplyProxySettings(stream.Get());
  return stream;
}

std::string Narrow(const TString<unsigned short>& text) {
  const TString<char> narrow(text);
  return std::string(narrow.Chars(), static_cast<size_t>(narrow.Length()));
}

}  // namespace

// One package window for the GUI thread to make: it holds the online window (through its host) and
// the opened archive until it has run.
struct OnlineWindow::ShowRequest {
  OnlineWindow* window;
  QorPtr<IArchive> archive;
  PackageWindow what;
};

OnlineWindow::OnlineWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

OnlineWindow::~OnlineWindow() { StopRun(); }

IElement* OnlineWindow::Make(IExtensionHost* host) { return MakeWindowKind<OnlineWindow>(host); }

OnlineWindow* OnlineWindow::From(IElement* window) {
  return FindWindowKind<OnlineWindow>(window, IID_OnlineWindowKind);
}

void* OnlineWindow::GetInterface(const Guid& iid) {
  if (iid == IID_OnlineWindowKind) return this;
  if (iid == IID_ComponentWindow) return static_cast<IComponentWindow*>(&m_component);
  return ElementBase::GetInterface(iid);
}

bool OnlineWindow::Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition* interface) {
  OnlineWindow* self = From(window);
  if (!self) return false;
  self->m_url = ReadAddress();
  IXmlElement* found = nullptr;
  if (interface->FindProperty(W(u"ZB2_OnlineWindow"), &found) != kOk) found = nullptr;
  QorPtr<IXmlElement> set(found);  // handed out counted
  if (!set) return true;
  const Text style = ElementAttribute(set.Get(), "img_background");
  IZmlImageStyle* background = nullptr;
  if (!style.IsEmpty() && interface->FindImageStyle(style.Chars(), &background) == kOk)
    self->m_background = QorPtr<IZmlImageStyle>(background);
  ReadBorderOffsets(interface, set.Get(), self->m_border);
  return true;
}

bool OnlineWindow::Draw(ISurface* target, const DrawContext* context) {
  // The inner element lays its own ground first; the background goes over it.
  const bool drew = ElementBase::Draw(target, context);
  if (!target || !m_background) return drew;
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  const TRect all{0, 0, size.x, size.y};
  m_background->Draw(&all, target, kAllStates, &kZmlPlainDrawState, 1.0f);
  return true;
}

int32_t OnlineWindow::Notify(int32_t code, intptr_t value) {
  HandleInterfaceWindowNotify(code, value);
  if (code == kNotifyInserted) StartRun();
  if (code == kNotifyDetached) {
    StopRun();
    std::lock_guard<std::mutex> guard(m_contentLock);
    m_content.Reset();
  }
  return ElementBase::Notify(code, value);
}

bool OnlineWindow::Closing() const { return m_closing.load(std::memory_order_acquire) || m_abort.IsSet(); }

void OnlineWindow::StartRun() {
  if (m_run && !m_run->HasEnded()) return;
  m_run.reset();
  m_abort.Reset();
  m_closing.store(false, std::memory_order_release);
  // The run's reference, given back when it ends.
  static_cast<IElement*>(this)->AddRef();
  m_run = platform::Thread::Start(&OnlineWindow::RunMain, this, platform::ThreadPriority::Normal);
  if (!m_run) static_cast<IElement*>(this)->Release();
}

// The download stops at once on the abort event, so the wait is short; the run itself never waits
// for this thread. A last reference dropped by the run itself ends here on its own thread, which
// cannot wait for itself.
void OnlineWindow::StopRun() {
  m_closing.store(true, std::memory_order_release);
  m_abort.Set();
  if (m_run && m_run->Id() != platform::CurrentThreadId()) m_run->Join();
}

unsigned OnlineWindow::RunMain(void* self) {
  OnlineWindow* window = static_cast<OnlineWindow*>(self);
  window->Run();
  static_cast<IElement*>(window)->Release();
  return 0;
}

// The run's steps: the welcome when due, the refresh when due, then the online package unless
// something was shown (the one just downloaded, or the earlier copy when there was none).
void OnlineWindow::Run() {
  QorPtr<IQuarnGui> gui;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) != kOk || !gui) return;
  QorPtr<IPrefs> content = OpenSection(kContentSection);
  if (!content) return;
  // An absent item is stored as true; a present one keeps its value.
  content->EnsureBool(W(kShowWelcomeItem), true);
  bool welcomeDue = true;
  if (content->GetBool(W(kShowWelcomeItem), welcomeDue) != kOk) return;
  const bool shown = welcomeDue && ShowWelcome(gui.Get(), content.Get());
  const std::string folder = OnlinePackageFolder();
  if (folder.empty()) return;
  if (DownloadDue(content.Get()) && !Closing()) {
    QorPtr<INetStream> stream = NetworkStream();
    if (stream) RefreshOnlinePackage(stream.Get(), m_url.c_str(), folder, &m_abort, nullptr);
  }
  // A package that arrives while the window closes counts as shown without a window.
  if (shown || Closing()) return;
  if (QorPtr<IArchive> archive = OpenArchiveFile(folder + "/" + kOnlinePackage)) Show(archive, kContentWindow);
}

// With the welcome package beside the program it is marked shown and its window made.
bool OnlineWindow::ShowWelcome(IQuarnGui* gui, IPrefs* content) {
  TString<unsigned short> programFolder;
  gui->GetAppDirectory(&programFolder);
  QorPtr<IArchive> archive = OpenArchiveFile(Narrow(programFolder) + "/" + kWelcomePackage);
  if (!archive) return false;
  content->SetBool(W(kShowWelcomeItem), false);
  return !Closing() && Show(archive, kWelcomeWindow);
}

// Only with an address, unless downloads are off or the update date still lies ahead.
bool OnlineWindow::DownloadDue(IPrefs* content) const {
  if (m_url.empty()) return false;
  bool disabled = false;
  if (content->GetBool(W(kDisabledItem), disabled) != kOk) disabled = false;
  uint32_t notBefore = 0;
  if (content->GetHex(W(kUpdateDateItem), notBefore) != kOk) notBefore = 0;
  return !disabled && notBefore < static_cast<uint32_t>(std::time(nullptr));
}

bool OnlineWindow::Show(QorPtr<IArchive> archive, const PackageWindow& what) {
  QorPtr<IToolkit> toolkit;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, toolkit.Out(), nullptr) != kOk || !toolkit) return false;
  ShowRequest* request = new (std::nothrow) ShowRequest{this, archive, what};
  if (!request) return false;
  static_cast<IElement*>(this)->AddRef();
  if (toolkit->Post(&OnlineWindow::ShowOnGuiThread, request) == kOk) return true;
  static_cast<IElement*>(this)->Release();
  delete request;
  return false;
}

// On the GUI thread: the package's window as the online window's child, unless the online window
// has closed meanwhile.
void OnlineWindow::ShowOnGuiThread(void* argument) {
  ShowRequest* request = static_cast<ShowRequest*>(argument);
  OnlineWindow* self = request->window;
  QorPtr<IQuarnGui> gui;
  if (!self->Closing() && QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) == kOk && gui) {
    IElement* made = nullptr;
    gui->CreateInterfaceWindow(&made, request->archive.Get(), request->what.resource, W(request->what.packageId),
                               W(request->what.windowName), static_cast<IElement*>(self), kChildAttach, nullptr);
    QorPtr<IElement> window(made);
    std::lock_guard<std::mutex> guard(self->m_contentLock);
    if (!self->Closing()) self->m_content = window;
  }
  request->archive.Reset();
  delete request;
  static_cast<IElement*>(self)->Release();
}

void OnlineWindow::ComponentBorder(int32_t* out) const { std::copy(m_border, m_border + 4, out); }

}  // namespace gui
