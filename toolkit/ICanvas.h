// ICanvas: the toolkit's shadow element: when it is attached it renders a blurred 8-bit mask the
// size of its region into a surface of its own, moves itself 9 pixels left of and above its
// parent's origin, and on every paint blits that mask onto the window's surface as black with the
// mask's value as alpha: a soft shadow under whatever its parent draws.
//
// The interface has the slots of IElement alone (0 to 36); the factory's Canvas answers it, made
// inside a given outer object or on its own. Draw answers true.
//
// Threading: attach and drawing on the window thread; the shadow is only touched there.
// Ownership: as IElement; the shadow surface lives as long as the canvas.
#pragma once

#include "toolkit/IElement.h"

// {AD389A34-B616-416C-A2AA-DCD7833A332F}
inline constexpr Guid IID_Canvas = {0xAD389A34, 0xB616, 0x416C, {0xA2, 0xAA, 0xDC, 0xD7, 0x83, 0x3A, 0x33, 0x2F}};
