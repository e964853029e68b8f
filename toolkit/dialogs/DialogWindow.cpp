/*
 * Builds a modal file or folder dialog out of toolkit elements, runs it and brings back what the
 * user left in it. RunDialogWindow creates a DialogPanel, dresses it, attaches it as a window,
 * builds its children, waits and closes, in that order. Clicks and Enter reach the panel through
 * ChildNotify, which refills the lists or ends in Finish; Finish stores the answer under a lock
 * and wakes Wait. DialogLayout gives both the window's size and the children's places, so the two
 * agree.
 */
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
#include "toolkit/IPickerMenu.h"
#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/ItemListElement.h"
#include "toolkit/lists/MenuItem.h"
#include "toolkit/lists/PickerMenu.h"
#include "toolkit/widgets/EditElement.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace dialogs {

namespace {

constexpr int32_t kWidth = 400, kListsHeight = 220, kMargin = 10, kRow = 24, kTitle = 20;
constexpr int32_t kFoldersRight = 140, kFieldRight = 300;  // the folder list's and the name field's right edges
constexpr uint32_t kPanelColour = 0xFFC8C8C8, kTitleColour = 0xFF000000;
constexpr int32_t kFontSize = 13;

// Splits at semicolons and drops every space: "*.mp3; *.ogg" gives "*.mp3" and "*.ogg". Empty
// pieces are left out, so a text of separators alone gives no patterns, which Matches takes as
// letting every name through.
std::vector<std::string> SplitPatterns(const TStringW& patterns) {
  std::vector<std::string> out;
  std::string all = TStringA(patterns).Chars(), one;
  // The added semicolon flushes the last pattern, which would otherwise stay in one.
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
  // Ids count from 1 in the order of names; Chosen subtracts one to get back to the index.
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

// Where the rows of the dialog stand: the lists below the title, the area below them, then the name
// field with OK and the picker with Cancel.
struct DialogLayout {
  int32_t listsTop;
  int32_t below;  // the bottom of the lists or of the area

  // With a title and no area, listsTop is 10 + 20 = 30 and below is 30 + 220 = 250. An area 50
  // high adds 60, its height and one margin, so below becomes 310.
  DialogLayout(int32_t areaHeight, bool titled) {
    listsTop = kMargin + (titled ? kTitle : 0);
    below = listsTop + kListsHeight + (areaHeight > 0 ? areaHeight + kMargin : 0);
  }
  TRect Row(int32_t left, int32_t right, int row) const {
    // Rows repeat every 34 pixels: with below at 250, row 0 runs from 260 to 284 and row 1 from
    // 294 to 318.
    const int32_t top = below + kMargin + row * (kMargin + kRow);
    return TRect{left, top, right, top + kRow};
  }
};

// The dialog's root: its background (which the user drags to move the dialog), its title, and what
// its children tell it.
class DialogPanel final : public ElementBase {
 public:
  explicit DialogPanel(IQorObject* outer) : ElementBase(&IID_Element, outer, &CreateInTovrin) {}

  bool Draw(ISurface* target, const DrawContext*) override;
  uint32_t HitTest(const TPoint*) override { return kModeActive | kModeDrag; }
  // Both codes are acted on here and then still passed to the base class, as is every other code.
  // Enter in the name field ends the dialog just as OK does.
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override {
    if (code == kNotifyItemChosen) Chosen(child, static_cast<int32_t>(value));
    if (code == kNotifyEditEnter) Finish(true);
    return ElementBase::ChildNotify(code, child, value);
  }

  // Before the attach: the font, the colours and the title, there for the first paint.
  void Dress(const DialogSetup& setup);
  // After the attach: the lists, the fields and the buttons; false when one of them could not be
  // made (a dialog without its OK and Cancel could never be answered).
  bool Build(const DialogSetup& setup);
  DialogAnswer Wait();
  // Takes the window down; answers where it stood on the screen.
  TPoint Close();

 private:
  void Chosen(IElement* child, int32_t id);
  void Pick(int32_t filter);
  void Show(const std::string& folder);
  void Finish(bool accepted);
  std::vector<std::string> Toggled();

  // The element pointers from here to m_picker each hold a reference that Close gives back. They
  // may be null when Build failed halfway.
  IItemList* m_folders = nullptr;
  IItemList* m_files = nullptr;
  IItemList* m_ok = nullptr;
  IItemList* m_cancel = nullptr;
  IEditElement* m_name = nullptr;
  IPickerMenu* m_picker = nullptr;
  // The caller's element: Close does not release it with the others.
  IElement* m_area = nullptr;
  QorPtr<ISystemFontRenderer> m_font;
  // What the two lists show, in the same order. Chosen and Toggled turn list positions into names
  // through these, so the lists and the names must be changed together, as Show does.
  std::vector<std::string> m_folderNames, m_fileNames;
  std::vector<std::pair<TStringW, TStringW>> m_filters;
  TStringW m_patterns;
  TStringW m_title;
  int32_t m_picked = -1;  // the filter the user picked; -1: none
  bool m_foldersOnly = false;
  // Guards m_done and m_answer, which Finish writes and Wait may read from another thread.
  std::mutex m_lock;
  std::condition_variable m_answered;
  bool m_done = false;
  DialogAnswer m_answer;
  std::string m_folder;
};

bool DialogPanel::Draw(ISurface* target, const DrawContext*) {
  if (!target || !target->Clear(kPanelColour)) return false;
  if (!m_title.IsEmpty())
    lists::DrawElementText(this, target, m_title, TRect{kMargin, kMargin, kWidth - kMargin, kMargin + kTitle},
                           kTitleColour);
  return true;
}

void DialogPanel::Dress(const DialogSetup& setup) {
  // Without the font module the dialog still comes up; it only has no font property of its own set
  // here.
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_SystemFontRenderer, m_font.Out(), nullptr) == kOk) {
    m_font->Create(TStringW(TStringA("Liberation Sans")).Chars(), kFontSize, kFontWeightRegular | kFontSans, 0);
    SetProperty("font", static_cast<IQorObject*>(m_font.Get()), kPropertyCounted);
  }
  widgets::SetInteger(this, "font_color1", int32_t(0xFF000000));
  widgets::SetInteger(this, "font_color2", int32_t(0xFFFFFFFF));
  widgets::SetInteger(this, "fontcolor", int32_t(0xFFFFFFFF));
  m_title = setup.title;
}

bool DialogPanel::Build(const DialogSetup& setup) {
  m_foldersOnly = setup.foldersOnly;
  m_filters = setup.filters;
  const bool picking = !m_foldersOnly && !m_filters.empty();
  // An index outside the filters falls back to the first: 5 with three filters shows filter 0.
  // m_picked stays -1 here, so a filter that was merely shown is not reported as the user's pick.
  const int32_t shownFilter =
      setup.filterIndex >= 0 && static_cast<size_t>(setup.filterIndex) < m_filters.size() ? setup.filterIndex : 0;
  // Set before the Show at the end of Build, so that the first listing is filtered already.
  if (picking) m_patterns = m_filters[static_cast<size_t>(shownFilter)].second;
  m_folders = NewList();
  m_files = NewList();
  m_ok = NewList();
  m_cancel = NewList();
  void* made = nullptr;
  if (HandOutElement<widgets::EditElement, IEditElement>(&made, nullptr, &CreateInTovrin) == kOk)
    m_name = static_cast<IEditElement*>(made);
  if (picking && HandOutElement<lists::PickerMenu, IPickerMenu>(&made, nullptr, &CreateInTovrin) == kOk) {
    // The untyped pointer holds an IPickerMenu, so it is cast back to that interface first; going
    // straight to PickerMenu could give a wrong address.
    auto* picker = static_cast<lists::PickerMenu*>(static_cast<IPickerMenu*>(made));
    picker->Assembled();
    m_picker = picker;
  }
  // Checked before any child is attached. Returning false leaves the parts that were made to
  // Close, which skips the null ones.
  if (!m_folders || !m_files || !m_ok || !m_cancel || !m_name || (picking && !m_picker)) return false;
  Fill(m_ok, {"OK"});
  Fill(m_cancel, {"Cancel"});
  const DialogLayout at(setup.area ? setup.areaHeight : 0, !m_title.IsEmpty());
  Attach(m_folders, this, TRect{kMargin, at.listsTop, kFoldersRight, at.listsTop + kListsHeight});
  Attach(m_files, this, TRect{kFoldersRight + kMargin, at.listsTop, kWidth - kMargin, at.listsTop + kListsHeight});
  if (setup.area) {
    m_area = setup.area;
    Attach(m_area, this, TRect{kMargin, at.listsTop + kListsHeight + kMargin, kWidth - kMargin, at.below});
  }
  Attach(m_name, this, at.Row(kMargin, kFieldRight, 0));
  Attach(m_ok, this, at.Row(kFieldRight + kMargin, kWidth - kMargin, 0));
  Attach(m_cancel, this, at.Row(kFieldRight + kMargin, kWidth - kMargin, 1));
  if (m_picker) {
    IMenu* dropdown = m_picker->GetMenu();
    int32_t id = 1;
    // Added in the order of m_filters, since Pick uses the index the picker tells as an index into
    // that list.
    for (const auto& filter : m_filters) {
      IMenuItem* item = nullptr;
      if (HandOutNew<lists::MenuItem, IMenuItem>(reinterpret_cast<void**>(&item)) != kOk) continue;
      item->Init(filter.first, id++, 0);
      dropdown->AddItem(item);
      item->Release();
    }
    m_picker->SetSelection(shownFilter);
    Attach(m_picker, this, at.Row(kMargin, kFieldRight, 1));
  }
  Show(setup.folder);
  return true;
}

// Moves the dialog to folder and refills both lists. Files toggled before are lost from the
// answer, because the file list is rebuilt, while the text in the name field stays.
void DialogPanel::Show(const std::string& folder) {
  m_folder = folder;
  std::vector<std::string> folders, files;
  ListFolder(folder, m_patterns, &folders, &files);
  // The parent entry is put in front after ListFolder has sorted the subfolders, so it is at index
  // 0 in every folder.
  m_folderNames = {".."};
  m_folderNames.insert(m_folderNames.end(), folders.begin(), folders.end());
  m_fileNames = m_foldersOnly ? std::vector<std::string>() : files;
  Fill(m_folders, m_folderNames);
  Fill(m_files, m_fileNames);
}

void DialogPanel::Pick(int32_t filter) {
  // Out-of-range values are dropped, so m_picked is either -1 or a valid index.
  if (filter < 0 || static_cast<size_t>(filter) >= m_filters.size()) return;
  m_picked = filter;
  m_patterns = m_filters[static_cast<size_t>(filter)].second;
  Show(m_folder);  // the file list as the new filter lets it
}

void DialogPanel::Chosen(IElement* child, int32_t id) {
  // An id of 0 or less wraps to a huge index, which the size checks below then refuse.
  const size_t index = static_cast<size_t>(id - 1);
  if (m_picker && child == static_cast<IElement*>(m_picker)) {
    Pick(id);  // the picker tells the index, not an id
  } else if (child == static_cast<IElement*>(m_ok)) {
    Finish(true);
  } else if (child == static_cast<IElement*>(m_cancel)) {
    Finish(false);
  } else if (child == static_cast<IElement*>(m_files) && index < m_fileNames.size()) {
    // The clicked name replaces whatever was typed, so the field shows the last file clicked even
    // when several are toggled.
    m_name->SetText(TStringW(TStringA(m_fileNames[index].c_str())), true);
  } else if (child == static_cast<IElement*>(m_folders) && index < m_folderNames.size()) {
    const std::string& name = m_folderNames[index];
    if (name != "..") {
      // JoinPath makes a new string before Show runs, which matters because Show replaces
      // m_folderNames and name refers into it.
      Show(JoinPath(m_folder, name));
    } else {
      // Cuts the last part off: "/music/live" becomes "/music", and "/music", whose only slash is
      // at 0, becomes "/". A folder without a slash, the empty one included, also goes to "/".
      const size_t cut = m_folder.find_last_of('/');
      Show(cut == std::string::npos || cut == 0 ? std::string("/") : m_folder.substr(0, cut));
    }
  }
}

std::vector<std::string> DialogPanel::Toggled() {
  std::vector<std::string> names;
  // Bounded by both the list and the names, so an index is valid in either.
  for (uint32_t i = 0; i < m_files->GetCount() && i < m_fileNames.size(); ++i)
    if (m_files->IsItemSet(i)) names.push_back(m_fileNames[i]);
  return names;
}

// Collects the answer from the elements first and takes the lock only to publish it. Cancel fills
// in the folder and names too; accepted alone tells the two apart.
void DialogPanel::Finish(bool accepted) {
  DialogAnswer answer;
  answer.accepted = accepted;
  answer.folder = m_folder;
  answer.selected = Toggled();
  answer.filterIndex = m_picked;
  TStringW typed;
  m_name->GetText(&typed);
  answer.typed = TStringA(typed).Chars();
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The first answer stands: a second click on OK or Cancel before the window is down changes
    // nothing.
    if (m_done) return;
    m_answer = answer;
    m_done = true;
    m_answered.notify_all();
  }
  // Serves a Wait on the GUI thread, which sits in RunNested, where the condition variable does
  // not reach it. Called after the lock is released, as the nested loop's condition takes the same
  // lock.
  ToolkitContext::Instance().Loop().WakeNested();
}

DialogAnswer DialogPanel::Wait() {
  Toolkit& loop = ToolkitContext::Instance().Loop();
  if (loop.OnGuiThread()) {
    // The GUI thread goes on serving every window, this one's input included, until the answer
    // came; a quit asked meanwhile cancels the dialog (the outer loop ends with it).
    if (!loop.RunNested([&] {
          std::lock_guard<std::mutex> hold(m_lock);
          return m_done;
        }))
      return DialogAnswer();
  }
  std::unique_lock<std::mutex> hold(m_lock);
  // After a nested loop that ended with an answer, m_done is true already and this returns at
  // once. On any other thread this is the real wait, and the condition also covers an answer that
  // came before it began.
  m_answered.wait(hold, [&] { return m_done; });
  return m_answer;
}

TPoint DialogPanel::Close() {
  TPoint corner{0, 0};
  IWindow* window = reinterpret_cast<IWindow*>(QueryInfo(kInfoWindow, nullptr, 0));
  // Has to come before the detach, while the window still stands where the user left it.
  if (window) window->ClientToScreen(&corner);
  HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  // The reference from QueryInfo keeps the window object alive across the detach, so its thread
  // can be waited for before the reference is given back.
  if (window) {
    window->WaitForThread();
    window->Release();
  }
  for (IElement* e : {static_cast<IElement*>(m_folders), static_cast<IElement*>(m_files),
                      static_cast<IElement*>(m_ok), static_cast<IElement*>(m_cancel),
                      static_cast<IElement*>(m_name), static_cast<IElement*>(m_picker)})
    if (e) e->Release();
  return corner;
}

}  // namespace

TPoint DialogSize(int32_t areaHeight, bool titled) {
  const DialogLayout at(areaHeight, titled);
  // Row 1 always counts, since Cancel stands there even without a picker. With a title and no area
  // its bottom is 318, so the window is 400 by 328; the zeros for left and right do not affect the
  // height.
  return TPoint{kWidth, at.Row(0, 0, 1).bottom + kMargin};
}

TPoint DialogSize(const DialogSetup& setup) {
  return DialogSize(setup.area ? setup.areaHeight : 0, !setup.title.IsEmpty());
}

// Patterns apply to files only; every subfolder the listing gives is kept. Names are added to what
// the vectors hold already, and the sort then covers all of it. It compares bytes, so "Zoo" comes
// before "alpha".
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

// Each failure leaves run.shown false and the answer at its cancelled default. After a successful
// attach the way out always goes through Close, even when Build failed, so the window and the
// parts made so far are taken down.
DialogRun RunDialogWindow(const DialogSetup& setup) {
  DialogRun run;
  void* out = nullptr;
  if (HandOutElement<DialogPanel, IElement>(&out, nullptr) != kOk) return run;
  auto* panel = static_cast<DialogPanel*>(static_cast<IElement*>(out));
  const TPoint size = DialogSize(setup);
  ElementEvent record{};
  record.rect = TRect{setup.at.x, setup.at.y, setup.at.x + size.x, setup.at.y + size.y};
  record.flags = kFlagVisible;
  // Ahead of the attach, because Draw needs the title and may be called as soon as the window is
  // there.
  panel->Dress(setup);
  if (!panel->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0)) {
    panel->Release();
    return run;
  }
  if (panel->Build(setup)) {
    run.answer = panel->Wait();
    run.shown = true;
  }
  run.closedAt = panel->Close();
  panel->Release();
  return run;
}

}  // namespace dialogs
