/*
 * Puts the open, save and folder dialogs on top of one common question. Each Show makes a
 * DialogSetup with SetupOf, gets a DialogAnswer from Ask, either canned or from the window, and
 * has OpenResult, SaveResult or FolderResult turn it into paths. DialogOwner holds the owner's
 * element and window and keeps the dialog's place as fractions of the owner's size, so a later
 * dialog follows an owner that moved or was resized. FilterList keeps the filter pairs and the
 * index carried from one Show to the next.
 */
#include "toolkit/dialogs/FileDialogs.h"

#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/dialogs/DialogWindow.h"

namespace dialogs {

namespace {

std::string Utf8(const TStringW& text) { return std::string(TStringA(text).Chars()); }
TStringW Utf16(const std::string& text) { return TStringW(TStringA(text.c_str())); }

// Tells the caller's extension area of the buttons the user pressed in it, as each button would.
void PressButtons(IElement* area, const DialogAnswer& answer) {
  if (!area) return;
  // Only canned answers carry buttons, as Finish in the dialog's window fills in none; after a
  // real dialog this loop does nothing.
  for (int32_t value : answer.buttons) area->ChildNotify(kNotifyClick, nullptr, value);
}

// The next answer: a canned one, else the user's in the dialog's window, which the owner remembers
// where the user left it.
DialogAnswer Ask(DialogOwner& owner, const DialogSetup& setup) {
  DialogAnswer answer;
  // A canned answer leaves before Remember, so scripted dialogs do not change the remembered
  // place.
  if (NextCannedAnswer(&answer)) return answer;
  DialogRun run = RunDialogWindow(setup);
  if (run.shown) owner.Remember(run.closedAt, DialogSize(setup));
  return run.answer;
}

DialogSetup SetupOf(const DialogOwner& owner, const std::string& folder, const FilterList* filters, IElement* area,
                    int32_t areaHeight, bool foldersOnly, const TStringW& title = TStringW()) {
  DialogSetup setup;
  setup.title = title;
  setup.area = area;
  setup.areaHeight = areaHeight;
  // DialogSize reads the title, the area and its height, so these three have to be set before this
  // line.
  setup.at = owner.Place(DialogSize(setup));
  setup.folder = folder;
  if (filters) {
    setup.filters = filters->pairs;
    setup.filterIndex = filters->index;
  }
  setup.foldersOnly = foldersOnly;
  return setup;
}

}  // namespace

DialogOwner::~DialogOwner() { Clear(); }

void DialogOwner::Clear() {
  if (m_window) m_window->Release();
  if (m_element) m_element->Release();
  m_window = nullptr;
  m_element = nullptr;
}

bool DialogOwner::Set(IElement* element) {
  // Fetched before Clear, so that setting the same owner again holds a new window reference before
  // the old one goes.
  IWindow* window = element ? reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0)) : nullptr;
  Clear();
  // An element that is null or has no window leaves the owner empty, with the previous one let go;
  // Place then falls back to a fixed position.
  if (!window) return false;
  element->AddRef();
  m_element = element;
  m_window = window;  // QueryInfo handed it out counted
  return true;
}

bool DialogOwner::Root(TPoint* corner, TPoint* size) const {
  if (!m_element || !m_window) return false;
  // The owner's root: the top of its parent chain.
  IElement* root = m_element;
  root->AddRef();
  // Each parent comes counted, so the one below it is released in the step up. The AddRef above
  // gives the first element the same treatment, and the last Release drops the top.
  while (auto* parent = reinterpret_cast<IElement*>(root->QueryInfo(kInfoParent, nullptr, 0))) {
    root->Release();
    root = parent;
  }
  *size = TPoint{0, 0};
  root->QueryInfo(kInfoSize, size, sizeof *size);
  root->Release();
  *corner = TPoint{0, 0};
  // The window's client origin on the screen, which serves as the root's top left.
  m_window->ClientToScreen(corner);
  return true;
}

TPoint DialogOwner::Place(TPoint dialogSize) const {
  TPoint corner, size;
  if (!Root(&corner, &size)) return TPoint{100, 100};
  TRect rect{0, 0, dialogSize.x, dialogSize.y};
  // The fractions place the dialog's centre. For a root at 100,100 of 800 by 600, fractions of 0.5
  // and a 400 by 328 dialog, left is 100 + 400 - 200 = 300 and top is 100 + 300 - 164 = 236.
  rect.left = corner.x + static_cast<int32_t>(size.x * m_x) - dialogSize.x / 2;
  rect.top = corner.y + static_cast<int32_t>(size.y * m_y) - dialogSize.y / 2;
  rect.right = rect.left + dialogSize.x;
  rect.bottom = rect.top + dialogSize.y;
  m_window->KeepOnScreen(&rect);
  return TPoint{rect.left, rect.top};
}

void DialogOwner::Remember(TPoint topLeft, TPoint dialogSize) {
  TPoint corner, size;
  // A root without width or height would mean a division by zero below; the earlier place is kept
  // instead.
  if (!Root(&corner, &size) || size.x <= 0 || size.y <= 0) return;
  // The centre's offset as Place computes it, taken at the middle of its pixel (away from zero):
  // Place truncates the fraction's product toward zero, which then gives the same offset back
  // instead of one pixel less (or more, left of or above the root).
  const int32_t x = topLeft.x + dialogSize.x / 2 - corner.x;
  const int32_t y = topLeft.y + dialogSize.y / 2 - corner.y;
  // With a width of 300, an x of 100 is stored as 100.5 / 300 = 0.335, and Place gets 100.5 back
  // and cuts it to 100. An x of -7 is stored as -7.5 / 300 and comes back as -7.
  m_x = (x + (x < 0 ? -0.5 : 0.5)) / size.x;
  m_y = (y + (y < 0 ? -0.5 : 0.5)) / size.y;
}

void DialogOwner::GetPosition(double* x, double* y) const {
  if (x) *x = m_x;
  if (y) *y = m_y;
}

void FilterList::Set(const TArray<TStringW>* texts) {
  pairs.clear();
  if (!texts) return;
  // Takes the texts two by two, the name and then its patterns. An odd last text is dropped: five
  // texts give two pairs. The index is left as it was, even if the new list is shorter.
  for (int i = 0; i + 1 < texts->Count(); i += 2) pairs.emplace_back((*texts)[i], (*texts)[i + 1]);
}

void FilterList::Pick(int32_t picked) {
  // The -1 of an untouched filter fails the test, so the earlier index stays.
  if (picked >= 0 && static_cast<size_t>(picked) < pairs.size()) index = picked;
}

// Picked names go before the typed one, which counts only when nothing is picked. With "a.mp3" and
// "b.mp3" picked in "/music" and multiSelect off, the result is "/music/a.mp3" alone.
std::vector<std::string> OpenResult(const DialogAnswer& answer, const std::string& initialFolder, bool multiSelect) {
  std::vector<std::string> paths;
  if (!answer.accepted) return paths;
  const std::string& folder = answer.folder.empty() ? initialFolder : answer.folder;
  for (const std::string& name : answer.selected) {
    paths.push_back(JoinPath(folder, name));
    if (!multiSelect) break;
  }
  if (paths.empty() && !answer.typed.empty()) paths.push_back(JoinPath(folder, answer.typed));
  return paths;
}

std::string SaveResult(const DialogAnswer& answer, const std::string& initialFolder) {
  if (!answer.accepted) return std::string();
  const std::string& folder = answer.folder.empty() ? initialFolder : answer.folder;
  // The typed name goes first here, the reverse of OpenResult: a click on a file copies its name
  // into the field, where the user may then change it to a new one.
  if (!answer.typed.empty()) return JoinPath(folder, answer.typed);
  if (!answer.selected.empty()) return JoinPath(folder, answer.selected.front());
  return std::string();
}

std::string FolderResult(const DialogAnswer& answer, const std::string& initialFolder) {
  if (!answer.accepted) return std::string();
  const std::string& folder = answer.folder.empty() ? initialFolder : answer.folder;
  // The folder dialog's window lists no files and so has nothing picked, which makes its current
  // folder the result. A canned answer can name a subfolder with select. Typed text is not used.
  if (!answer.selected.empty()) return JoinPath(folder, answer.selected.front());
  return folder;
}

OpenFileDialog::~OpenFileDialog() {
  if (m_area) m_area->Release();
}

bool OpenFileDialog::Show(TArray<TStringW>* paths) {
  if (!paths) return false;
  DialogAnswer answer = Ask(m_owner, SetupOf(m_owner, m_initialFolder, &m_filters, m_area, m_areaHeight, false));
  PressButtons(m_area, answer);
  std::vector<std::string> chosen = OpenResult(answer, m_initialFolder, m_multiSelect);
  // A cancelled dialog does not change the filter for the next Show.
  if (answer.accepted) m_filters.Pick(answer.filterIndex);
  int before = paths->Count();
  for (const std::string& path : chosen) paths->Append(Utf16(path));
  // Paths are added behind those the caller's array holds already, so success is measured by
  // growth rather than by the count.
  return paths->Count() > before;
}

bool OpenFileDialog::SetMultiSelect(bool on) {
  m_multiSelect = on;
  return true;
}

bool OpenFileDialog::SetFilters(const TArray<TStringW>* pairs) {
  m_filters.Set(pairs);
  return true;
}

bool OpenFileDialog::SetExtraText(const TStringW& text) {
  m_extraText = text;
  return true;
}

bool OpenFileDialog::SetInitialDirectory(const TStringW& path) {
  m_initialFolder = Utf8(path);
  return true;
}

bool OpenFileDialog::SetFilterIndex(int32_t index) {
  // Stored unchecked, so it may be set before the filters. The dialog's window shows the first
  // filter for an index outside the list.
  m_filters.index = index;
  return true;
}

bool OpenFileDialog::SetExtensionArea(IElement* area, int32_t height) {
  // The new area is counted before the old one is released, so passing the same element again
  // cannot destroy it in between.
  if (area) area->AddRef();
  if (m_area) m_area->Release();
  m_area = area;
  m_areaHeight = area ? height : 0;
  return true;
}

bool SaveFileDialog::Show(TStringW* path) {
  if (!path) return false;
  DialogAnswer answer = Ask(m_owner, SetupOf(m_owner, m_initialFolder, &m_filters, nullptr, 0, false));
  std::string chosen = SaveResult(answer, m_initialFolder);
  // Empty after a cancel, and also after an OK with no name typed or picked. Either way the
  // caller's path and the filter index stay untouched.
  if (chosen.empty()) return false;
  m_filters.Pick(answer.filterIndex);
  *path = Utf16(chosen);
  return true;
}

bool SaveFileDialog::SetFilters(const TArray<TStringW>* pairs) {
  m_filters.Set(pairs);
  return true;
}

bool SaveFileDialog::SetExtraText(const TStringW& text) {
  m_extraText = text;
  return true;
}

bool SaveFileDialog::SetInitialDirectory(const TStringW& path) {
  m_initialFolder = Utf8(path);
  return true;
}

bool SaveFileDialog::SetFilterIndex(int32_t index) {
  m_filters.index = index;
  return true;
}

bool FolderDialog::Show(TStringW* folder) {
  if (!folder) return false;
  std::string chosen =
      FolderResult(Ask(m_owner, SetupOf(m_owner, m_initialPath, nullptr, nullptr, 0, true, m_title)), m_initialPath);
  // An accepted dialog can come out empty too, when neither the answer nor the initial path names
  // a folder.
  if (chosen.empty()) return false;
  *folder = Utf16(chosen);
  return true;
}

bool FolderDialog::SetTitle(const TStringW& title) {
  m_title = title;
  return true;
}

bool FolderDialog::SetInitialPath(const TStringW& path) {
  m_initialPath = Utf8(path);
  return true;
}

}  // namespace dialogs
