#include "zml/markup/MarkupServices.h"

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"
#include "imageloaders/IPsdImage.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "surface/IColorRamps.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "toolkit/IPlacement.h"
#include "toolkit/IRegion.h"
#include "toolkit/IToolkit.h"
#include "zml/markup/ImageSourceCache.h"
#include "zml/markup/ThreadScratchSurface.h"
#include "zml/markup/ZmlPalette.h"

namespace markup_services {
namespace {

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(clsid, iid, &made, nullptr) != kOk) return QorPtr<I>();
  return QorPtr<I>(static_cast<I*>(made));
}

}  // namespace

QorPtr<ISurface> NewSurface() { return Make<ISurface>(CLSID_SurfaceModule, IID_Surface); }
QorPtr<IPsdImage> NewPsdReader() { return Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage); }
QorPtr<IPlacement> NewPlacement() { return Make<IPlacement>(CLSID_Tovrin, IID_Placement); }
QorPtr<IRegion> NewRegion() { return Make<IRegion>(CLSID_Tovrin, IID_Region); }
QorPtr<IColorRamps> ColorRamps() { return Make<IColorRamps>(CLSID_SurfaceModule, IID_ColorRamps); }
// The font manager is asked of the framework for each use: a reference kept until this library's
// teardown outlived the manager when the surface library was unloaded first (the framework unloads
// in the order of its configuration, not of use), and its release then touched freed memory.
QorPtr<IFontManager> FontManager() { return Make<IFontManager>(CLSID_SurfaceModule, IID_FontManager); }

void ReleaseFontManager() {}

void WriteConsole(int level, const TString<unsigned short>& text) {
  QorPtr<IConsoleLog> log = Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog);
  if (log) log->Write(level, text.Chars(), true);
}

bool ErrorText(int code, TString<unsigned short>& out) {
  QorPtr<IErrorStrings> registry = Make<IErrorStrings>(CLSID_QorLibrary, IID_ErrorStrings);
  ErrorEntry* entry = registry ? registry->FindEntryByCode(code, nullptr) : nullptr;
  if (!entry || !entry->text) return false;
  out.AssignA(entry->text);
  return true;
}

}  // namespace markup_services

void ZmlMarkupTeardown() {
  markup_services::ReleaseFontManager();
  ImageSourceCache::Process().Clear();
  ThreadScratchSurface::ReleaseAll();
  ZmlReleaseDefaultPalette();
}
