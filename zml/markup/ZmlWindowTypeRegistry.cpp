/*
 * Answers whether a class ID may serve as a window type, from two places: a constant array of
 * built-in types, and a process-wide list of IDs added at run time. Each function tries the
 * constant array first, without the lock since that array never changes, and takes the lock only
 * to search or change the list. An ID is therefore in the array or in the list, not in both.
 */
#include "zml/markup/ZmlWindowTypeRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "zml/markup/IZmlWindowClass.h"

const ZmlBuiltinWindowType kZmlBuiltinWindowTypes[kZmlBuiltinWindowTypeCount] = {
    {u"Generic", CLSID_ZmlGenericWindow},       {u"Button", CLSID_ZmlButtonWindow},
    {u"SpinButton", CLSID_ZmlSpinButtonWindow}, {u"TextDisplay", CLSID_ZmlTextDisplayWindow},
    {u"FillBar", CLSID_ZmlFillBarWindow},       {u"Picker", CLSID_ZmlPickerWindow},
    {u"SelectionList", CLSID_ZmlSelectionListWindow}, {u"DlgCheckBox", CLSID_ZmlDlgCheckBoxWindow},
    {u"EditBox", CLSID_ZmlEditBoxWindow},       {u"Console", CLSID_ZmlConsoleWindow},
};

namespace {

struct Table {
  std::mutex lock;
  std::vector<Guid> added;
};

// Lives as long as the library, as its class objects do.
Table& Types() {
  static Table table;
  return table;
}

bool IsBuiltin(const Guid& classId) {
  return std::any_of(std::begin(kZmlBuiltinWindowTypes), std::end(kZmlBuiltinWindowTypes),
                     [&](const ZmlBuiltinWindowType& t) { return t.classId == classId; });
}

}  // namespace

bool ZmlIsWindowType(const Guid& classId) {
  if (IsBuiltin(classId)) return true;
  Table& t = Types();
  std::lock_guard<std::mutex> guard(t.lock);
  return std::find(t.added.begin(), t.added.end(), classId) != t.added.end();
}

int ZmlRegisterWindowType(const Guid& classId) {
  if (IsBuiltin(classId)) return kErrAlreadyExists;
  Table& t = Types();
  std::lock_guard<std::mutex> guard(t.lock);
  // The search and the append share one lock, so two threads adding the same ID cannot both get
  // kOk.
  if (std::find(t.added.begin(), t.added.end(), classId) != t.added.end()) return kErrAlreadyExists;
  t.added.push_back(classId);
  return kOk;
}

int ZmlUnregisterWindowType(const Guid& classId) {
  // Built-in types cannot be removed. An added ID is not counted: one removal undoes its
  // registration, and a second returns kErrNotFound.
  if (IsBuiltin(classId)) return kErrPermissionDenied;
  Table& t = Types();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = std::find(t.added.begin(), t.added.end(), classId);
  if (it == t.added.end()) return kErrNotFound;
  t.added.erase(it);
  return kOk;
}
