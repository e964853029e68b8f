/*
 * Picks the filterbank level from two environment variables and the processor's AVX2 support, and
 * gives each level a printable name.
 */
#include "audio/sources/mp3/MpegFastPath.h"

#include <string>

#include "platform/Cpu.h"
#include "platform/Process.h"

namespace {

bool SwitchedOff(const char* variable) {
  std::string value;
  return platform::GetEnvironment(variable, &value) && !value.empty() && value != "0";
}

}  // namespace

bool MpegFastPathRuns(MpegFastPath level) {
  switch (level) {
    case MpegFastPath::Plain:
    case MpegFastPath::Sse:
      return true;
    case MpegFastPath::Avx2:
      return platform::CpuHasAvx2();
  }
  return false;
}

MpegFastPath MpegRunnableFastPath(MpegFastPath wanted) {
  // One step down is enough, since the SSE level is reported as runnable everywhere.
  if (wanted == MpegFastPath::Avx2 && !MpegFastPathRuns(wanted)) return MpegFastPath::Sse;
  return wanted;
}

MpegFastPath MpegDefaultFastPath() {
  // Evaluated on the first call and then kept, so later changes to the environment have no effect.
  static const MpegFastPath chosen = [] {
    // Tested first, so the plain level wins when both variables are set.
    if (SwitchedOff("ZB2_MP3_PLAIN")) return MpegFastPath::Plain;
    if (SwitchedOff("ZB2_MP3_NO_AVX2")) return MpegFastPath::Sse;
    return MpegRunnableFastPath(MpegFastPath::Avx2);
  }();
  return chosen;
}

const char* MpegFastPathName(MpegFastPath level) {
  switch (level) {
    case MpegFastPath::Plain:
      return "plain";
    case MpegFastPath::Sse:
      return "sse";
    case MpegFastPath::Avx2:
      return "avx2";
  }
  return "?";
}
