// What the markup readers make of other libraries, each through the framework by class ID:
// surfaces, PSD readers, colour ramps and the font manager of the surface and image libraries,
// placement records and regions of the toolkit, the console log and the error-text registry.
//
// Threading: any thread. Nothing is kept but the font manager (asked for on every text drawn): each
// other call asks the framework anew, so nothing of another library outlives the call that asked
// (while no framework is bound every answer is empty). The font manager is kept from its first use
// to the teardown.
//
// Ownership: each object answered holds one reference for the caller.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class ISurface;
class IPsdImage;
class IPlacement;
class IRegion;
class IColorRamps;
class IFontManager;

namespace markup_services {

QorPtr<ISurface> NewSurface();
QorPtr<IPsdImage> NewPsdReader();
QorPtr<IPlacement> NewPlacement();
QorPtr<IRegion> NewRegion();
QorPtr<IColorRamps> ColorRamps();
QorPtr<IFontManager> FontManager();
void ReleaseFontManager();  // nothing is kept any more

// Console log levels the markup writes at.
enum ConsoleLevel : int { kConsoleWarning = 6, kConsoleError = 7 };
// Writes text to the process's console log at level, telling its listeners.
void WriteConsole(int level, const TString<unsigned short>& text);
// The text the error-text registry holds for code; false (out untouched) when it has none.
bool ErrorText(int code, TString<unsigned short>& out);

}  // namespace markup_services

// What the markup keeps for the process, released at the library's last detach (and by tests
// before they unbind the framework): the font manager, the parsed PSD files of the image-source
// cache, every thread's scratch surfaces and the shared default palette.
void ZmlMarkupTeardown();
