// The ftp_reply_fuzz target: arbitrary bytes through streamfuzz::FtpReplies (StreamFuzz.h).
#include "stream/tests/StreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamfuzz::FtpReplies(data, size);
  return 0;
}
