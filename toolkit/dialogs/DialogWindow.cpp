#include "toolkit/dialogs/DialogWindow.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/Wildcard.h"
#include "platform/File.h"
#include "surface/ISurface.h"
#include "surface/ISystemFontRenderer.h"
#include "toolkit/IEditElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/ItemListElement.h"
#include "toolkit/lists/MenuItem.h"
#include "toolkit/widgets/EditElement.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace dialogs {

namespace {

constexpr int32_t kWidth = 400, kListsHeight = 220, kMargin = 10, kRow = 24;
constexpr uint32_t kPanelColour = 0xFFC8C8C8;
constexpr int32_t kFontSize = 13;

std::vector<std::string> SplitPatterns(const TStringW& patterns) {
  std::vector<std::string> out;
  std::string all = TStringA(patterns).Chars(), one;
  for (char c : all + ";") {
    if (c == ';') {
      if (!one.empty()) out.push_back(one);
      one.clear();
    } else if (c != ' ') {
      one += c;
    }
  }
  return out;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (const std::string& p : patterns)
    if (WildcardMatchA(p.c_str(), name.c_str(), -1) == 0) return true;
  return false;
}

void Attach(IElement* child, IElement* parent, TRect rect) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.flags = kFlagVisible | kFlagShownRequested;
  record.attachFlags = 3;
  child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

IItemList* NewList() {
  void* out = nullptr;
  if (HandOutElement<lists::ItemListElement, IItemList>(&out, nullptr, &CreateInTovrin) != kOk) return nullptr;
  return static_cast<IItemList*>(out);
}

void Fill(IItemList* list, const std::vector<std::string>& names) {
  list->Update(true);
  list->RemoveAll();
  int32_t id = 1;
  for (const std::string& name : names) {
    IMenuItem* item = nullptr;
    if (HandOutNew<lists::MenuItem, IMenuItem>(reinterpret_cast<void**>(&item)) != kOk) continue;
    item->Init(TStringW(TStringA(name.c_str())), id++, 0);
    list->AddItem(item);
    item->Release();
  }
  list->Update(false);
}

// The dialog's root: its background, and what its children tell it.
class DialogPanel final : public ElementBase {
 public:
  explicit DialogPanel(IQorObject* outer) : ElementBase(&IID_Element, outer, &CreateInTovrin) {}

  bool Draw(ISurface* target, const DrawContext*) override { return target && target->Clear(kPanelColour); }
  uint32_t HitTest(const TPoint*) override { return kModeActive; }
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override {
    if (code == kNotifyItemChosen) Chosen(child, static_cast<int32_t>(value));
    if (code == kNotifyEditEnter) Finish(true);
    return ElementBase::ChildNotify(code, child, value);
  }

  void Build(const DialogSetup& setup);
  DialogAnswer Wait();
  void Close();

 private:
  void Chosen(IElement* child, int32_t id);
  void Show(const std::string& folder);
  void Finish(bool accepted);
  std::vector<std::string> Toggled();

  IItemList* m_folders = nullptr;
  IItemList* m_files = nullptr;
  IItemList* m_ok = nullptr;
  IItemList* m_cancel = nullptr;
  IEditElement* m_name = nullptr;
  IElement* m_area = nullptr;
  QorPtr<ISystemFontRenderer> m_font;
  std::vector<std::string> m_folderNames, m_fileNames;
  TStringW m_patterns;
  bool m_foldersOnly = false;
  std::mutex m_lock;
  std::condition_variable m_answered;
  bool m_done = false;
  DialogAnswer m_answer;
  std::string m_folder;
};

void DialogPanel::Build(const DialogSetup& setup) {
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_SystemFontRenderer, m_font.Out(), nullptr) == kOk) {
    m_font->Create(TStringW(TStringA("Liberation Sans")).Chars(), kFontSize, kFontWeightRegular | kFontSans, 0);
    SetProperty("font", static_cast<IQorObject*>(m_font.Get()), kPropertyCounted);
  }
  widgets::SetInteger(this, "font_color1", int32_t(0xFF000000));
  widgets::SetInteger(this, "font_color2", int32_t(0xFFFFFFFF));
  widgets::SetInteger(this, "fontcolor", int32_t(0xFFFFFFFF));
  m_foldersOnly = setup.foldersOnly;
  if (setup.filterIndex >= 0 && static_cast<size_t>(setup.filterIndex) < setup.filters.size())
    m_patterns = setup.filters[static_cast<size_t>(setup.filterIndex)].second;
  m_folders = NewList();
  m_files = NewList();
  m_ok = NewList();
  m_cancel = NewList();
  void* edit = nullptr;
  if (HandOutElement<widgets::EditElement, IEditElement>(&edit, nullptr, &CreateInTovrin) == kOk)
    m_name = static_cast<IEditElement*>(edit);
  if (!m_folders || !m_files || !m_ok || !m_cancel || !m_name) return;
  Fill(m_ok, {"OK"});
  Fill(m_cancel, {"Cancel"});
  const int32_t below = kMargin + kListsHeight + (setup.area ? setup.areaHeight + kMargin : 0);
  Attach(m_folders, this, TRect{kMargin, kMargin, 140, kMargin + kListsHeight});
  Attach(m_files, this, TRect{150, kMargin, kWidth - kMargin, kMargin + kListsHeight});
  if (setup.area) {
    m_area = setup.area;
    Attach(m_area, this, TRect{kMargin, kMargin + kListsHeight + kMargin, kWidth - kMargin, below});
  }
  Attach(m_name, this, TRect{kMargin, below + kMargin, 300, below + kMargin + kRow});
  Attach(m_ok, this, TRect{310, below + kMargin, kWidth - kMargin, below + kMargin + kRow});
  Attach(m_cancel, this, TRect{310, below + 2 * kMargin + kRow, kWidth - kMargin, below + 2 * kMargin + 2 * kRow});
  Show(setup.folder);
}

void DialogPanel::Show(const std::string& folder) {
  m_folder = folder;
  std::vector<std::string> folders, files;
  ListFolder(folder, m_patterns, &folders, &files);
  m_folderNames = {".."};
  m_folderNames.insert(m_folderNames.end(), folders.begin(), folders.end());
  m_fileNames = m_foldersOnly ? std::vector<std::string>() : files;
  Fill(m_folders, m_folderNames);
  Fill(m_files, m_fileNames);
}

void DialogPanel::Chosen(IElement* child, int32_t id) {
  const size_t index = static_cast<size_t>(id - 1);
  if (child == static_cast<IElement*>(m_ok)) {
    Finish(true);
  } else if (child == static_cast<IElement*>(m_cancel)) {
    Finish(false);
  } else if (child == static_cast<IElement*>(m_files) && index < m_fileNames.size()) {
    m_name->SetText(TStringW(TStringA(m_fileNames[index].c_str())), true);
  } else if (child == static_cast<IElement*>(m_folders) && index < m_folderNames.size()) {
    const std::string& name = m_folderNames[index];
    if (name != "..") {
      Show(JoinPath(m_folder, name));
    } else {
      const size_t cut = m_folder.find_last_of('/');
      Show(cut == std::string::npos || cut == 0 ? std::string("/") : m_folder.substr(0, cut));
    }
  }
}

std::vector<std::string> DialogPanel::Toggled() {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < m_files->GetCount() && i < m_fileNames.size(); ++i)
    if (m_files->IsItemSet(i)) names.push_back(m_fileNames[i]);
  return names;
}

void DialogPanel::Finish(bool accepted) {
  DialogAnswer answer;
  answer.accepted = accepted;
  answer.folder = m_folder;
  answer.selected = Toggled();
  TStringW typed;
  m_name->GetText(&typed);
  answer.typed = TStringA(typed).Chars();
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_done) return;
  m_answer = answer;
  m_done = true;
  m_answered.notify_all();
}

DialogAnswer DialogPanel::Wait() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_answered.wait(hold, [&] { return m_done; });
  return m_answer;
}

void DialogPanel::Close() {
  IWindow* window = reinterpret_cast<IWindow*>(QueryInfo(kInfoWindow, nullptr, 0));
  HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  if (window) {
    window->WaitForThread();
    window->Release();
  }
  for (IElement* e : {static_cast<IElement*>(m_folders), static_cast<IElement*>(m_files),
                      static_cast<IElement*>(m_ok), static_cast<IElement*>(m_cancel),
                      static_cast<IElement*>(m_name)})
    if (e) e->Release();
}

}  // namespace

TPoint DialogSize(int32_t areaHeight) {
  const int32_t area = areaHeight > 0 ? areaHeight + kMargin : 0;
  return TPoint{kWidth, kMargin + kListsHeight + area + 3 * kMargin + 2 * kRow};
}

void ListFolder(const std::string& folder, const TStringW& patterns, std::vector<std::string>* folders,
                std::vector<std::string>* files) {
  const std::vector<std::string> wanted = SplitPatterns(patterns);
  platform::ListDirectory(folder.empty() ? "." : folder.c_str(), [&](const platform::DirEntry& e) {
    if (e.isDirectory)
      folders->push_back(e.name);
    else if (Matches(wanted, e.name))
      files->push_back(e.name);
    return true;
  });
  std::sort(folders->begin(), folders->end());
  std::sort(files->begin(), files->end());
}

DialogAnswer RunDialogWindow(const DialogSetup& setup) {
  if (ToolkitContext::Instance().Loop().OnGuiThread()) return DialogAnswer();
  void* out = nullptr;
  if (HandOutElement<DialogPanel, IElement>(&out, nullptr) != kOk) return DialogAnswer();
  auto* panel = static_cast<DialogPanel*>(static_cast<IElement*>(out));
  const TPoint size = DialogSize(setup.area ? setup.areaHeight : 0);
  ElementEvent record{};
  record.rect = TRect{setup.at.x, setup.at.y, setup.at.x + size.x, setup.at.y + size.y};
  record.flags = kFlagVisible;
  if (!panel->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0)) {
    panel->Release();
    return DialogAnswer();
  }
  panel->Build(setup);
  DialogAnswer answer = panel->Wait();
  panel->Close();
  panel->Release();
  return answer;
}

}  // namespace dialogs
