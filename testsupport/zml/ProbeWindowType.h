// zml_probe_windowtype.so: a library that serves a window type of its own, as the libraries that
// add window types to skins do, for the tests that check when the markup lets the framework load
// such a library. Its class object answers IZmlWindowClass and makes no windows.
#pragma once

#include "framework/foundation/Guid.h"

// {7D3F5A12-9C4B-4E8A-B1D6-2F0E8C7A5B39}
inline constexpr Guid CLSID_ProbeWindowType = {
    0x7D3F5A12, 0x9C4B, 0x4E8A, {0xB1, 0xD6, 0x2F, 0x0E, 0x8C, 0x7A, 0x5B, 0x39}};
inline constexpr char kProbeWindowTypeText[] = "7D3F5A12-9C4B-4E8A-B1D6-2F0E8C7A5B39";
