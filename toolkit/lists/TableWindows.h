// The table's two children: the headings strip and the scrolling contents. Both are element kinds
// over a plain element that draw through their table and are never hit (pointer input over them
// reaches the table); the contents hands its keys to the table and, when it scrolls, tells the table
// the pointer moved, so that a drag follows the scroll.
#pragma once

#include "toolkit/element/ElementBase.h"

class TableElement;

class TableWindow final : public ElementBase {
 public:
  enum class Part { kHeadings, kContents };
  // table: not counted (the table holds this window and outlives it as its parent).
  TableWindow(TableElement* table, Part part);

  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint*) override { return 0; }
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  TableElement* m_table;
  Part m_part;
  TPoint m_scrolled{0, 0};  // the scroll offset of the last step (window thread)
};
