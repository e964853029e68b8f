// ProxyMethods: the script methods the built-in network settings page's dialog answers for the
// proxy the core hands to network streams (the preference section "proxy", which no other script
// reaches, core/mediacore/ProxyPreferences.h):
//
//   GetProxyValue("W")       the text of "enabled" or "authenabled" ("true" / "false"), "URL" or
//                            "AuthName"; another name is reported ("Not a proxy setting.")
//   SetProxyValue("WW")      writes one of those four ("set")
//   SetProxyPassword("W")    stores the password in its scrambled form ("set"); an empty text
//                            removes it
//   HasProxyPassword()       "true" when a password is stored
//
// The password is never answered, reported or logged: scripts can only replace it.
//
// Threading: the calling script's thread; the preference store serialises itself.
#pragma once

class IElement;

namespace gui {

// Registers the methods on the window's script object; false while it has none.
bool RegisterProxyMethods(IElement* window);

}  // namespace gui
