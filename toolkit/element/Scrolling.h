// Scrolling: the two ways code changes an element's scroll offset, as a change of its scroll
// component (change mask 0x20) at once: ScrollContentBy moves it by (dx, dy) and, being relative,
// stops none of the element's scroll changes still held; ScrollContentTo sets it to (x, y) and
// stops them. The window thread keeps the offset within 0 and the content size minus the size.
// Both answer what the element's HandleEvent answers.
#pragma once

#include <cstdint>

class IElement;

bool ScrollContentBy(IElement* element, int32_t dx, int32_t dy, IElement* source);
bool ScrollContentTo(IElement* element, int32_t x, int32_t y, IElement* source);
