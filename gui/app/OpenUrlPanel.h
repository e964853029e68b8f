// OpenUrlPanel: the open-files dialog's extension area for a stream's address. One row holds
// "Enter URL:", an entry line and "Open URL"; a hint is written below them. "Open URL" (or Enter in
// the line) opens what was typed as OpenUrl does (remembered newest first without user name or
// password, queued to playlist "default") and empties the line; the dialog stays open.
//
// Threading: made on the caller's thread; the children are attached and drawn on the dialog
// window's thread, and the clicks arrive there.
//
// Ownership: counted as every element; the panel holds its children and the GUI object it queues to.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "toolkit/IEditElement.h"
#include "toolkit/IItemList.h"
#include "toolkit/element/ElementBase.h"

namespace gui {

class QuarnGui;

class OpenUrlPanel final : public ElementBase {
 public:
  // The height the panel asks of the dialog.
  static constexpr int32_t kHeight = 64;
  // What the dialog's canned answers press for "Open URL".
  static constexpr intptr_t kOpenUrlButton = 1029;

  explicit OpenUrlPanel(QuarnGui* gui);

  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint* point) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

 private:
  void AttachChildren();
  void OpenTyped();

  QorPtr<QuarnGui> m_gui;
  QorPtr<IEditElement> m_line;
  QorPtr<IItemList> m_open;
  bool m_attached = false;
};

}  // namespace gui
