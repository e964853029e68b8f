// How the core hands a proxy to a network stream (IMediaCore
// ApplyProxySettings), and the proxy it reads from the preferences.
//
// The network library's stream interface (INetStream, the library's own
// header) is not in this tree yet. The core calls only its slot 15,
// SetProxy(const ProxySettings*), so it declares the table up to that slot,
// as the network library lays it out, and reaches a stream through it. When
// the network library's header is present, this declaration gives way to it.
//
// Proxy preferences (section "proxy", opened with create): bool "enabled";
// string "URL"; bool "authenabled"; strings "AuthName" and "AuthPassword"
// (stored scrambled, ProxyPassword.h). The password is never logged or shown.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IPrefs;

// The network library's proxy record: the address (a host, optionally ':'
// and a port), the user name (empty: no credentials) and the password, as
// 8-bit (UTF-8) text.
struct ProxySettings {
  TString<char> address;
  TString<char> user;
  TString<char> password;
};

// The network stream's table up to SetProxy (slots 3 to 14 are not called
// here and are declared only to keep the slot numbers).
class NetStreamProxyFace : public IQorObject {
 public:
  virtual void Slot3() = 0;
  virtual void Slot4() = 0;
  virtual void Slot5() = 0;
  virtual void Slot6() = 0;
  virtual void Slot7() = 0;
  virtual void Slot8() = 0;
  virtual void Slot9() = 0;
  virtual void Slot10() = 0;
  virtual void Slot11() = 0;
  virtual void Slot12() = 0;
  virtual void Slot13() = 0;
  virtual void Slot14() = 0;
  virtual void SetProxy(const ProxySettings* settings) = 0;  // 15: copies the three texts; null: no proxy

 protected:
  ~NetStreamProxyFace() = default;
};

// Reads the proxy preferences through prefs (which is left open on
// "proxy"): true and the record filled when a proxy is enabled and has a URL;
// the user and password only when authentication is enabled.
bool ReadProxySettings(IPrefs* prefs, ProxySettings* out);
