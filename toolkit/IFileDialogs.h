// The toolkit's own file and folder dialogs: IOpenFileDialog, ISaveFileDialog and IFolderDialog.
// Each is drawn by the toolkit with its own elements (a folder list, a file list filtered by the
// chosen filter's patterns, a name entry, OK and Cancel) and runs modal on the calling thread with a
// nested loop that keeps the GUI queue drained. It opens over its owner element's window with its
// centre at fractions of that window's size (0.5, 0.5 at first) and remembers where the user left it.
//
// Canned answers for tests: when ZB2_DIALOG_SCRIPT names a file, each Show takes the next answer
// from it instead of showing a window (the format is in toolkit/dialogs/DialogScript.h).
//
// Threading: one thread at a time per dialog object; Show returns once the user has answered.
// Ownership: counted (QueryInterface answers -15); the dialog holds its owner element, its owner's
// window and its extension area counted.
//
// Texts are UTF-16; results have no fixed length. Filters are pairs (description, patterns), the
// patterns separated by ';' ("*.mp3;*.ogg").
//
// IOpenFileDialog answers (slot: operation):
//   3  Show(out paths)            appends the chosen paths; true when at least one was appended
//   4  SetMultiSelect(on)         true
//   5  SetFilters(pairs)          true
//   6  SetExtraText(text)         kept, not shown; true
//   7  SetInitialDirectory(path)  the folder the dialog opens in when not empty; true
//   8  SetOwner(element)          false for an element without window (and the kept window is let go)
//   9  SetFilterIndex(index)      zero-based; true     10 GetFilterIndex(): the one chosen last
//   11 SetPosition(x, y)          12 GetPosition(out x, out y)
//   13 SetExtensionArea(area, height)  the caller's element shown below the lists, height pixels
//      high (null removes it); its controls notify the caller's element as anywhere else; true
// ISaveFileDialog: 3 Show(out path) true unless cancelled; 4 SetFilters ... 11 GetPosition as the
// open dialog's slots 5 to 12 without SetMultiSelect.
// IFolderDialog: 3 Show(out folder); 4 SetOwner; 5 SetTitle; 6 SetInitialPath; 7 SetPosition;
// 8 GetPosition.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IElement;

// {B71C8F9B-FE95-4C7C-8B3F-DC358F41D343}
inline constexpr Guid IID_OpenFileDialog = {
    0xB71C8F9B, 0xFE95, 0x4C7C, {0x8B, 0x3F, 0xDC, 0x35, 0x8F, 0x41, 0xD3, 0x43}};
// {1E0C1A52-F300-49E8-8711-636222E2A853}
inline constexpr Guid IID_SaveFileDialog = {
    0x1E0C1A52, 0xF300, 0x49E8, {0x87, 0x11, 0x63, 0x62, 0x22, 0xE2, 0xA8, 0x53}};
// {FD0C1017-C93D-4D8E-A72C-2EB1C6260997}
inline constexpr Guid IID_FolderDialog = {
    0xFD0C1017, 0xC93D, 0x4D8E, {0xA7, 0x2C, 0x2E, 0xB1, 0xC6, 0x26, 0x09, 0x97}};

class IOpenFileDialog : public IQorObject {
 public:
  virtual bool Show(TArray<TStringW>* paths) = 0;
  virtual bool SetMultiSelect(bool on) = 0;
  virtual bool SetFilters(const TArray<TStringW>* pairs) = 0;
  virtual bool SetExtraText(const TStringW& text) = 0;
  virtual bool SetInitialDirectory(const TStringW& path) = 0;
  virtual bool SetOwner(IElement* element) = 0;
  virtual bool SetFilterIndex(int32_t index) = 0;
  virtual int32_t GetFilterIndex() = 0;
  virtual void SetPosition(double x, double y) = 0;
  virtual void GetPosition(double* x, double* y) = 0;
  virtual bool SetExtensionArea(IElement* area, int32_t height) = 0;

 protected:
  ~IOpenFileDialog() = default;
};

class ISaveFileDialog : public IQorObject {
 public:
  virtual bool Show(TStringW* path) = 0;
  virtual bool SetFilters(const TArray<TStringW>* pairs) = 0;
  virtual bool SetExtraText(const TStringW& text) = 0;
  virtual bool SetInitialDirectory(const TStringW& path) = 0;
  virtual bool SetOwner(IElement* element) = 0;
  virtual bool SetFilterIndex(int32_t index) = 0;
  virtual int32_t GetFilterIndex() = 0;
  virtual void SetPosition(double x, double y) = 0;
  virtual void GetPosition(double* x, double* y) = 0;

 protected:
  ~ISaveFileDialog() = default;
};

class IFolderDialog : public IQorObject {
 public:
  virtual bool Show(TStringW* folder) = 0;
  virtual bool SetOwner(IElement* element) = 0;
  virtual bool SetTitle(const TStringW& title) = 0;
  virtual bool SetInitialPath(const TStringW& path) = 0;
  virtual void SetPosition(double x, double y) = 0;
  virtual void GetPosition(double* x, double* y) = 0;

 protected:
  ~IFolderDialog() = default;
};
