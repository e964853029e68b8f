// IZmlWindowTypeRegistry: the class IDs a skin may name as window types. A `windowtype` element or
// a "type" written as GUID text hands the markup a class ID that the framework would otherwise
// load whatever library it names for; only the IDs in this registry are created as window types.
// It always holds the markup's ten built-in types (IZmlWindowClass.h); the libraries that add
// window types (the user interface's window and element types, its settings pages) add their
// class IDs when they start and may take them out again. Made by the markup module:
// QCreateInstance(CLSID_ZmlModule, CLSID_ZmlWindowTypeRegistry, &out, nullptr).
//
// Threading: any thread; one process-wide table under its own lock.
//
// Ownership: counted; every object made answers the one process-wide table, which lives as long
// as the markup library.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3 Register(class ID)    0; kErrAlreadyExists (-6) when it is registered already
//   4 Unregister(class ID)  0; kErrNotFound (-5) when it is not registered, kErrPermissionDenied (-25)
//                           for a built-in type (they stay)
//   5 IsRegistered(class ID)
#pragma once

#include "framework/IQorObject.h"

// {2EDE8C8F-1A8B-42D2-AF42-ED78F1EDD9E9}
inline constexpr Guid CLSID_ZmlWindowTypeRegistry = {
    0x2EDE8C8F, 0x1A8B, 0x42D2, {0xAF, 0x42, 0xED, 0x78, 0xF1, 0xED, 0xD9, 0xE9}};

class IZmlWindowTypeRegistry : public IQorObject {
 public:
  virtual int Register(const Guid& classId) = 0;
  virtual int Unregister(const Guid& classId) = 0;
  virtual bool IsRegistered(const Guid& classId) = 0;

 protected:
  ~IZmlWindowTypeRegistry() = default;
};
