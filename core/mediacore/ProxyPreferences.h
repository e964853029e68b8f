// The proxy the core reads from the preferences and hands to network streams
// (IMediaCore ApplyProxySettings, through INetStream SetProxy).
//
// Proxy preferences (section "proxy", opened with create): bool "enabled";
// string "URL"; bool "authenabled"; strings "AuthName" and "AuthPassword"
// (stored scrambled, ProxyPassword.h). The password is never logged or shown.
#pragma once

#include "stream/INetStream.h"

class IPrefs;

// Reads the proxy preferences through prefs (which is left open on
// "proxy"): true and the record filled when a proxy is enabled and has a URL;
// the user and password only when authentication is enabled. The texts are
// UTF-8, as the stream library takes them.
bool ReadProxySettings(IPrefs* prefs, ProxySettings* out);
