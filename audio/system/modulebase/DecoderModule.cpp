/*
 * Selects the first byte-stream format an upstream pin offers and releases the offered list
 * afterwards. Having none is not an error code: rc stays that of GetFormats, so callers must check
 * found too.
 */
#include "audio/system/modulebase/DecoderModule.h"

int SetByteStreamFormat(IAudioOutputPin* upstream, bool* found) {
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  AudioFormat* chosen = nullptr;
  for (AudioFormat* f : formats)
    if (!chosen && f && f->type == FORMAT_ByteStream) chosen = f;
  *found = chosen != nullptr;
  if (rc >= 0 && chosen) rc = upstream->SetFormat(chosen);
  ReleaseFormats(&formats);
  return rc;
}

void ReleaseFormats(AudioFormatList* list) {
  for (AudioFormat* f : *list)
    if (f) f->Release();
  list->RemoveAll();
}
