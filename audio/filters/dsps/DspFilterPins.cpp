/*
 * Narrows an upstream pin's formats to those a filter accepts, and turns whether any remain into
 * the two scores of CanHandle.
 */
#include "audio/filters/dsps/DspFilterPins.h"

#include "audio/system/modulebase/MediaSystemErrors.h"
#include "framework/foundation/BasicErrors.h"

int AcceptableFormats(IAudioOutputPin* upstream, AudioFormatList* list, bool (*accept)(const AudioFormatFields&)) {
  if (!list) return kErrInvalidParameter;
  if (!upstream) return kErrNotInitialized;
  AudioFormatList offered;
  int rc = upstream->GetFormats(&offered);
  // Reached even when the upstream failed, so the caller's list then ends up empty; the two early
  // returns above leave it untouched.
  for (AudioFormat* f : *list)
    if (f) f->Release();
  list->RemoveAll();
  for (AudioFormat* f : offered) {
    // A successful Append moves the offered reference into the list; a format that is refused, or
    // that came with a failure, is released below.
    if (rc >= 0 && f && accept(*f) && list->Append(f)) continue;
    if (f) f->Release();
  }
  return rc < 0 ? rc : kOk;
}

int FilterCanHandle(int32_t state, IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2,
                    bool (*accept)(const AudioFormatFields&)) {
  *s1 = *s2 = 0;
  if (state != kStateStopped && state != kStateFormatDetection) return MediaSystemError(kMsWrongState);
  AudioFormatList formats;
  int rc = AcceptableFormats(upstream, &formats, accept);
  const bool any = formats.Count() > 0;
  // Released before rc is looked at, so the error return leaves no reference behind.
  for (AudioFormat* f : formats) f->Release();
  if (rc < 0) return rc;
  if (any) {
    *s1 = 100;
    *s2 = 1;
  }
  return kOk;
}
