// MediaCoreFactory: the class object of MediaCore, which hands out the core's
// objects by kind (the table in IMediaCore.h). Each class object makes its
// own core object on the first request and keeps it; the ticker, the
// instance counter and the player helper are the library's singletons, the
// playlist loader manager the library's one static object; the prefs and
// files objects are made new for every request.
//
// Threading: kinds may be asked for from any thread; the core object is made
// under the class object's lock and the singletons under the library's
// singleton lock, so threads asking at once get the same object.
//
// Ownership: the class object keeps one reference on its core object and
// releases it when it goes. The singletons live until the last class object
// of the library goes (or, failing that, until the library's last detach):
// a class object that goes while another lives leaves them in place, so
// every user of the process sees one ticker and one counter.
#pragma once

#include "core/mediacore/MediaCoreObject.h"
#include "framework/IQorFactory.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"

class MediaCoreFactory final : public QorObject<MediaCoreFactory, IQorFactory> {
 public:
  // A class object answers no interface of its own.
  static constexpr Face kFaces[] = {Face::None()};

  MediaCoreFactory();
  // The object of the kind, counted for the caller; -15 for a kind it does
  // not make, -3 when the object cannot be made.
  int CreateInstance(const Guid& kind, void** out, IQorObject* outer) override;

 private:
  friend QorObject;
  ~MediaCoreFactory();
  // One row per kind.
  struct KindRow {
    const Guid* kind;
    int (MediaCoreFactory::*handOut)(void** out);
  };
  static const KindRow kKinds[];
  int HandOutCore(void** out);
  int HandOutLoaderManager(void** out);
  int HandOutTicker(void** out);
  int HandOutCounter(void** out);
  int HandOutPlayerHelper(void** out);
  int HandOutPrefs(void** out);
  int HandOutFiles(void** out);
  int HandOutPlayers(void** out);
  int HandOutPlaylists(void** out);

  CriticalSection m_lock;
  MediaCoreObject* m_core = nullptr;
};

// QOFactory for CLSID_MediaCore: a new class object, counted once.
int MakeMediaCoreFactory(IQorFactory** out);
// The library's last detach: drops the singletons that are still kept.
void ReleaseCoreSingletons();
