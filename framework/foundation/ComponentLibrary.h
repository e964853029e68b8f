// ComponentLibrary: the three entry points of a component library, made from
// its class table.
//
//   const ComponentClass kClasses[] = {
//       {CLSID_IoWorksModule, "ioworks", nullptr, &CreateService},
//   };
//   ZB_COMPONENT_LIBRARY(kClasses, &IoWorksTeardown)
//
// DLLAttach binds the framework on the first attach and runs the teardown and
// unbinds on the last detach (QorComponentAttach). QOFactory hands out a new
// class object for a class of the table; its CreateInstance calls the row's
// create function (a row whose class object keeps state of its own names the
// function that makes it instead). RegisterQOR adds a factory line per class and an analog
// line per row that names a category (a class in two categories has two rows;
// its factory line is written once).
//
// Threading: what DLLAttach and the framework guarantee; class objects are
// counted (QorObject) and may be used on any thread; create functions must be
// safe on any thread.
#pragma once

#include <cstddef>
#include <iterator>

#include "framework/IQorLibrary.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"

struct ComponentClass {
  Guid clsid;
  const char* name;      // the registered display name
  const Guid* category;  // the category this row makes it an analog of; null for none
  // The class object's CreateInstance: a new object (or a singleton) for iid,
  // counted for the caller; kErrUnknownType for an interface it does not make.
  int (*create)(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);
  const void* detail = nullptr;  // the row's own data for create
  // A class object of the class's own, counted once for the caller (then
  // create is not called); null for the table's class object.
  int (*classObject)(IQorFactory** out) = nullptr;
};

// QOFactory over a class table: kErrUnknownType for a class it does not
// serve, kErrInvalidParameter for a null out, kErrOutOfMemory.
int ComponentFactory(const ComponentClass* classes, size_t count, const Guid& clsid, IQorFactory** out);
// RegisterQOR over a class table: 0, or kErrUnknown (-1) when the registrar is
// missing or refuses a line.
int ComponentRegister(const ComponentClass* classes, size_t count, bool add, IQorRegistrar* registrar,
                      const unsigned short* path);

// The create function of a class whose objects are made new for one
// interface ID: {CLSID_X, "X", nullptr, &CreateNewObject<X, IX, IID_X>}.
template <class Object, class Interface, const Guid& Iid>
int CreateNewObject(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != Iid) return kErrUnknownType;
  return HandOutNew<Object, Interface>(out);
}

// QOFactory and RegisterQOR over the class table.
#define ZB_COMPONENT_TABLE_EXPORTS(classes)                                                   \
  ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {                             \
    return ComponentFactory(classes, std::size(classes), clsid, out);                         \
  }                                                                                           \
  ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) { \
    return ComponentRegister(classes, std::size(classes), add, registrar, path);              \
  }

// The three exports; DLLAttach binds and unbinds the framework and runs the
// teardown (may be null) at the last detach.
#define ZB_COMPONENT_LIBRARY(classes, teardown)                                \
  ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, teardown); } \
  ZB_COMPONENT_TABLE_EXPORTS(classes)

// The three exports of a library whose DLLAttach does more than bind (a set-up
// at the first attach): attach is its own function over QorComponentAttach*.
#define ZB_COMPONENT_LIBRARY_ATTACH(classes, attach)          \
  ZB_EXPORT int DLLAttach(int op) { return attach(op); } \
  ZB_COMPONENT_TABLE_EXPORTS(classes)
