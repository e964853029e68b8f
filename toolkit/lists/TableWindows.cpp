#include "toolkit/lists/TableWindows.h"

#include <new>

#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/loop/Toolkit.h"
#include "toolkit/lists/TableElement.h"

namespace {

struct PostedMove {
  IElement* table;  // counted until the move ran
  TPoint point;
};

void RunMove(void* argument) {
  auto* move = static_cast<PostedMove*>(argument);
  move->table->PointerInput(kPointerMove, &move->point, 0, 0);
  move->table->Release();
  delete move;
}

// The table's pointer input runs on the GUI thread: a move seen on the window thread goes there.
void PostMove(IElement* table, TPoint point) {
  auto* move = new (std::nothrow) PostedMove{table, point};
  if (!move) return;
  table->AddRef();
  if (!ToolkitContext::Instance().Loop().PostCall(&RunMove, move)) {
    table->Release();
    delete move;
  }
}

}  // namespace

TableWindow::TableWindow(TableElement* table, Part part)
    : ElementBase(&IID_Element, nullptr, &CreateTovrinDirect), m_table(table), m_part(part) {}

bool TableWindow::Draw(ISurface* target, const DrawContext*) {
  return m_part == Part::kContents ? m_table->DrawContents(target) : m_table->DrawHeadings(target);
}

int32_t TableWindow::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  if (m_part == Part::kContents) return static_cast<IElement*>(m_table)->KeyInput(kind, flags, key);
  return ElementBase::KeyInput(kind, flags, key);
}

int32_t TableWindow::Notify(int32_t code, intptr_t value) {
  // The step's geometry tells whether the scroll offset moved.
  const auto* g = code == kNotifyStep ? reinterpret_cast<const ElementGeometry*>(value) : nullptr;
  if (m_part == Part::kContents && g && (g->scrollX != m_scrolled.x || g->scrollY != m_scrolled.y)) {
    m_scrolled = TPoint{g->scrollX, g->scrollY};
    IWindow* window = nullptr;
    IElement* table = m_table;
    if (GetWindow(&window)) {
      TPoint p{0, 0};
      if (window->GetCursorPos(&p, table)) PostMove(table, p);
      window->Release();
    }
  }
  return ElementBase::Notify(code, value);
}
