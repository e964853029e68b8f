// The test file reader of mp3_testreader.so (see Mp3TestReader.cpp).
#pragma once

#include "framework/foundation/Guid.h"

// {7E3A0002-5B1C-4F00-9A10-000000000001}
inline constexpr Guid CLSID_Mp3TestReader = {0x7E3A0002, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x01}};
// The same reader answering length -1 (unknown), as a live stream would.
// {7E3A0002-5B1C-4F00-9A10-000000000002}
inline constexpr Guid CLSID_Mp3TestReaderUnknownLength = {0x7E3A0002, 0x5B1C, 0x4F00, {0x9A, 0x10, 0, 0, 0, 0, 0, 0x02}};
