#pragma once
// The toolkit's file and folder dialogs (IFileDialogs.h): OpenFileDialog, SaveFileDialog and
// FolderDialog, with what they share in DialogOwner (the owner element and its window, and the
// dialog's centre as fractions of that window).
//
// A Show takes a canned answer (DialogScript.h) when ZB2_DIALOG_SCRIPT names one; the answer, canned
// or given in the dialog's window, is turned into the result by the Result functions below, so both
// ways give the same paths.
//
// Threading: one thread at a time per object (IFileDialogs.h).

#include <string>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/IRegion.h"
#include "toolkit/dialogs/DialogScript.h"

class IWindow;

namespace dialogs {

// The owner element, its window (both counted) and the dialog's centre.
class DialogOwner {
 public:
  DialogOwner() = default;
  ~DialogOwner();
  DialogOwner(const DialogOwner&) = delete;
  DialogOwner& operator=(const DialogOwner&) = delete;

  // False for an element without a window: then nothing is kept, the window kept before included.
  bool Set(IElement* element);
  IElement* Element() const { return m_element; }
  void SetPosition(double x, double y) { m_x = x, m_y = y; }
  // The dialog's top left on the screen: its centre at the position's fractions of the owner's
  // root element, kept on the monitors; (100, 100) without an owner.
  TPoint Place(TPoint dialogSize) const;
  // Keeps where the user left a dialog of that size (its top left on the screen) as the position:
  // its centre as fractions of the owner's root, so that Place puts the next one there again.
  // Without an owner nothing changes.
  void Remember(TPoint topLeft, TPoint dialogSize);
  void GetPosition(double* x, double* y) const;

 private:
  void Clear();
  // The owner's root element: its top left on the screen and its size; false without an owner.
  bool Root(TPoint* corner, TPoint* size) const;

  IElement* m_element = nullptr;
  IWindow* m_window = nullptr;
  double m_x = 0.5;
  double m_y = 0.5;
};

// Filters as (description, patterns) pairs; a description left without its patterns is dropped.
struct FilterList {
  std::vector<std::pair<TStringW, TStringW>> pairs;
  int32_t index = 0;

  void Set(const TArray<TStringW>* texts);
  // The user's pick, when it names one of the filters (a cancelled dialog picks nothing).
  void Pick(int32_t picked);
};

// The paths an accepted answer gives an open dialog: each selected name in the answer's folder (only
// the first without multiple selection), else the typed name; none for a cancelled answer.
std::vector<std::string> OpenResult(const DialogAnswer& answer, const std::string& initialFolder, bool multiSelect);
// The one path of a save or folder dialog; empty when cancelled or nothing was named. A folder
// dialog accepted with nothing picked answers its folder.
std::string SaveResult(const DialogAnswer& answer, const std::string& initialFolder);
std::string FolderResult(const DialogAnswer& answer, const std::string& initialFolder);

class OpenFileDialog final : public QorObject<OpenFileDialog, IOpenFileDialog> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  OpenFileDialog() = default;
  ~OpenFileDialog();

  bool Show(TArray<TStringW>* paths) override;
  bool SetMultiSelect(bool on) override;
  bool SetFilters(const TArray<TStringW>* pairs) override;
  bool SetExtraText(const TStringW& text) override;
  bool SetInitialDirectory(const TStringW& path) override;
  bool SetOwner(IElement* element) override { return m_owner.Set(element); }
  bool SetFilterIndex(int32_t index) override;
  int32_t GetFilterIndex() override { return m_filters.index; }
  void SetPosition(double x, double y) override { m_owner.SetPosition(x, y); }
  void GetPosition(double* x, double* y) override { m_owner.GetPosition(x, y); }
  bool SetExtensionArea(IElement* area, int32_t height) override;

 private:
  DialogOwner m_owner;
  FilterList m_filters;
  bool m_multiSelect = true;
  TStringW m_extraText;
  std::string m_initialFolder;
  IElement* m_area = nullptr;  // counted
  int32_t m_areaHeight = 0;
};

class SaveFileDialog final : public QorObject<SaveFileDialog, ISaveFileDialog> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  bool Show(TStringW* path) override;
  bool SetFilters(const TArray<TStringW>* pairs) override;
  bool SetExtraText(const TStringW& text) override;
  bool SetInitialDirectory(const TStringW& path) override;
  bool SetOwner(IElement* element) override { return m_owner.Set(element); }
  bool SetFilterIndex(int32_t index) override;
  int32_t GetFilterIndex() override { return m_filters.index; }
  void SetPosition(double x, double y) override { m_owner.SetPosition(x, y); }
  void GetPosition(double* x, double* y) override { m_owner.GetPosition(x, y); }

 private:
  DialogOwner m_owner;
  FilterList m_filters;
  TStringW m_extraText;
  std::string m_initialFolder;
};

class FolderDialog final : public QorObject<FolderDialog, IFolderDialog> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  bool Show(TStringW* folder) override;
  bool SetOwner(IElement* element) override { return m_owner.Set(element); }
  bool SetTitle(const TStringW& title) override;
  bool SetInitialPath(const TStringW& path) override;
  void SetPosition(double x, double y) override { m_owner.SetPosition(x, y); }
  void GetPosition(double* x, double* y) override { m_owner.GetPosition(x, y); }

 private:
  DialogOwner m_owner;
  TStringW m_title;
  std::string m_initialPath;
};

}  // namespace dialogs
