/*
 * Serves a table of component classes: one function finds the class object for an ID, the other
 * passes the rows to a registrar. Both walk the table in order, and an ID may stand in several
 * rows. A row with its own class object function answers for itself; otherwise a counted wrapper
 * forwards creation to the row.
 */
#include "framework/foundation/ComponentLibrary.h"

#include "framework/foundation/QorObject.h"

namespace {

// The class object QOFactory hands out: it lives by its count and makes the
// row's objects.
class ComponentClassObject final : public QorObject<ComponentClassObject, IQorFactory> {
 public:
  // A class object answers no interface of its own.
  static constexpr Face kFaces[] = {Face::None()};

  explicit ComponentClassObject(const ComponentClass& row) : m_row(row) {}
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override {
    if (!out) return kErrInvalidParameter;
    *out = nullptr;
    return m_row.create(m_row, iid, out, outer);
  }

 private:
  // Held by reference, so the table must outlive every class object made from it.
  const ComponentClass& m_row;
};

}  // namespace

int ComponentFactory(const ComponentClass* classes, size_t count, const Guid& clsid, IQorFactory** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  for (size_t i = 0; i < count; ++i) {
    // The first row with the ID decides how its objects are made.
    if (classes[i].clsid != clsid) continue;
    if (classes[i].classObject) return classes[i].classObject(out);
    void* made = nullptr;
    int rc = HandOutNew<ComponentClassObject, IQorFactory>(&made, classes[i]);
    *out = static_cast<IQorFactory*>(made);
    return rc;
  }
  return kErrUnknownType;
}

int ComponentRegister(const ComponentClass* classes, size_t count, bool add, IQorRegistrar* registrar,
                      const unsigned short* path) {
  if (!registrar) return kErrUnknown;
  for (size_t i = 0; i < count; ++i) {
    bool first = true;
    // Rows A, B, A give two AddFactory calls, A under its first name, but one AddAnalog for each
    // row with a category. A failure ends the walk and leaves earlier entries registered.
    for (size_t k = 0; k < i; ++k) first = first && classes[k].clsid != classes[i].clsid;
    if (first && registrar->AddFactory(add, classes[i].clsid, path, classes[i].name) < 0) return kErrUnknown;
    if (classes[i].category && registrar->AddAnalog(add, *classes[i].category, classes[i].clsid, classes[i].name) < 0)
      return kErrUnknown;
  }
  return 0;
}
