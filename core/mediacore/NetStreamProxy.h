// How the core hands a proxy to a network stream (IMediaCore
// ApplyProxySettings): the proxy it reads from the preferences, in the
// network library's own record (ProxySettings of INetStream.h).
//
// Proxy preferences (section "proxy", opened with create): bool "enabled";
// string "URL"; bool "authenabled"; strings "AuthName" and "AuthPassword"
// (stored scrambled, ProxyPassword.h). The password is never logged or shown.
#pragma once

#include "stream/INetStream.h"

class IPrefs;

// Reads the proxy preferences through prefs (which is left open on
// "proxy"): true and the record filled when a proxy is enabled and has a URL;
// the user and password only when authentication is enabled.
bool ReadProxySettings(IPrefs* prefs, ProxySettings* out);
