// ZmlWindowTypeRegistry: the process-wide table of the class IDs a skin may name as window types,
// behind IZmlWindowTypeRegistry.h, and the markup's ten built-in types with their names.
//
// Threading: any thread; the table has its own lock, taken alone (nothing is called with it held).
#pragma once

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlWindowTypeRegistry.h"

// A built-in window type: its name in markup and its class ID (IZmlWindowClass.h).
struct ZmlBuiltinWindowType {
  const char16_t* name;
  Guid classId;
};

inline constexpr int kZmlBuiltinWindowTypeCount = 10;
// In the order of an interface definition's window-type table: Generic, Button, SpinButton,
// TextDisplay, FillBar, Picker, SelectionList, DlgCheckBox, EditBox, Console.
extern const ZmlBuiltinWindowType kZmlBuiltinWindowTypes[kZmlBuiltinWindowTypeCount];

// The table itself, for the markup's own look-ups.
bool ZmlIsWindowType(const Guid& classId);
int ZmlRegisterWindowType(const Guid& classId);
int ZmlUnregisterWindowType(const Guid& classId);

class ZmlWindowTypeRegistry final : public QorObject<ZmlWindowTypeRegistry, IZmlWindowTypeRegistry> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  int Register(const Guid& classId) override { return ZmlRegisterWindowType(classId); }
  int Unregister(const Guid& classId) override { return ZmlUnregisterWindowType(classId); }
  bool IsRegistered(const Guid& classId) override { return ZmlIsWindowType(classId); }

 private:
  friend QorObject;
  ~ZmlWindowTypeRegistry() = default;
};
