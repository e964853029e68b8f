/*
 * Copies the stored proxy preferences into a stream's proxy record, giving up at the first sign
 * that no proxy is wanted.
 */
#include "core/mediacore/ProxyPreferences.h"

#include "core/mediacore/ProxyPassword.h"
#include "framework/foundation/BasicErrors.h"
#include "ioworks/prefs/IPrefs.h"

bool ReadProxySettings(IPrefs* prefs, ProxySettings* out) {
  if (!prefs || !out || prefs->OpenSection(W(u"proxy"), true) != kOk) return false;
  bool enabled = false;
  prefs->GetBool(W(u"enabled"), enabled);
  if (!enabled) return false;
  TString<unsigned short> url;
  prefs->GetStringW(W(u"URL"), url);
  // Every false answer comes before the record is reset, so the caller's record is then unchanged.
  if (url.IsEmpty()) return false;
  *out = ProxySettings();
  out->address = TString<char>(url);
  bool authenticated = false;
  prefs->GetBool(W(u"authenabled"), authenticated);
  if (authenticated) {
    TString<unsigned short> user, stored;
    prefs->GetStringW(W(u"AuthName"), user);
    prefs->GetStringW(W(u"AuthPassword"), stored);
    out->user = TString<char>(user);
    // A damaged stored password becomes an empty one here, and the answer is still true.
    out->password = TString<char>(UnscrambleProxyPassword(stored));
  }
  return true;
}
