// The 42 script methods every markup window carries: geometry (location, size, virtual size, pan,
// offsets, alignment, each animated along a named curve), showing, enabling, z-order, drag and
// resize starts, minimising, always-on-top, frame rates, child windows made from the interface's
// definitions (CreateWindow), intro and extro, scripts queued on the window's thread
// (PostScript), the look's real properties (angle, time, zoom, opacity) and the hover hint.
//
// A method answers 0 with its result, kScriptBadArguments for arguments of the wrong count or
// kind, kScriptReported after its own "<method>: <message>" line (ZmlWidgetTexts.h), and
// kErrNotFound-style -2 (kScriptQuietFailure) when the element, its toolkit window or its
// interface is missing.
//
// The keyword tables the methods take: drag modes, resize edges, mouse buttons and animation
// curves (the curves by index into ZmlCurveOf).
//
// Threading: a method runs on the thread of the calling script; its effects are toolkit events,
// carried out on the window's thread. PostScript and the intro and extro run there later.
#pragma once

#include <cstdint>

#include "framework/foundation/ModuleLookupTable.h"
#include "toolkit/IElement.h"

class ZmlWindowCore;
struct ScriptCallContext;

namespace zml_window_methods {

// What a method answers when a needed object is missing, without a message of its own.
constexpr int kScriptQuietFailure = -2;

extern const ModuleLookupTable kDragModeTable;
extern const ModuleLookupTable kSizeEdgeTable;
extern const ModuleLookupTable kMouseButtonTable;
extern const ModuleLookupTable kAnimationCurveTable;
// The curve of a row value of kAnimationCurveTable (linear for any other).
InterpolationCallback CurveOf(int32_t row);

// Makes the window's script object writable and registers the methods on it, with the window as
// their context.
void Register(ZmlWindowCore* window);

// The number of methods Register adds.
constexpr int kMethodCount = 42;

}  // namespace zml_window_methods
