// What the user interface's window kinds share: a kind stands in its window's extension host below
// the markup's Generic window and is found again through the host by an interface ID of its own.
//
// Threading: the GUI thread (the window's attach and its type's configure step).
#pragma once

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "toolkit/element/ElementBase.h"

namespace gui {

// A new window of the kind made in the host (counted once for the caller); null on failure.
template <class Kind>
IElement* MakeWindowKind(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<Kind, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

// The kind inside the window's host, answered for its own interface ID (not counted); null when the
// window is of another kind.
template <class Kind>
Kind* FindWindowKind(IElement* window, const Guid& kindId) {
  void* face = nullptr;
  if (!window || window->QueryInterface(kindId, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<Kind*>(face);
}

}  // namespace gui
