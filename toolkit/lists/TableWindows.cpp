#include "toolkit/lists/TableWindows.h"

#include "toolkit/TovrinFactory.h"
#include "toolkit/lists/TableElement.h"

TableWindow::TableWindow(TableElement* table, Part part)
    : ElementBase(&IID_Element, nullptr, &CreateInTovrin), m_table(table), m_part(part) {}

bool TableWindow::Draw(ISurface* target, const DrawContext*) {
  return m_part == Part::kContents ? m_table->DrawContents(target) : m_table->DrawHeadings(target);
}

int32_t TableWindow::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  if (m_part == Part::kContents) {
    // To the table's outermost face, so that a table derived from TableBase sees the keys first.
    IElement* table = static_cast<IElement*>(m_table);
    void* outer = nullptr;
    if (table->QueryInterface(IID_Element, &outer, false, nullptr) == kOk && outer) table = static_cast<IElement*>(outer);
    return table->KeyInput(kind, flags, key);
  }
  return ElementBase::KeyInput(kind, flags, key);
}

int32_t TableWindow::Notify(int32_t code, intptr_t value) {
  // The step's geometry tells whether the scroll offset moved.
  const auto* g = code == kNotifyStep ? reinterpret_cast<const ElementGeometry*>(value) : nullptr;
  if (m_part == Part::kContents && g && (g->scrollX != m_scrolled.x || g->scrollY != m_scrolled.y)) {
    m_scrolled = TPoint{g->scrollX, g->scrollY};
    // The window thread may hold the element list while it steps geometry: the pointer is asked
    // for on the GUI thread, where the table's input runs.
    m_table->PostToGui(TableElement::GuiWork::kFollowScroll);
  }
  // The table asked for the rows' height at its own attach, before this window was in the window
  // tree, so that change was dropped: without this a scroll bar would see content as tall as the
  // view and never show.
  if (m_part == Part::kContents && code == kNotifyAttached) m_table->UpdateContentSize();
  return ElementBase::Notify(code, value);
}
