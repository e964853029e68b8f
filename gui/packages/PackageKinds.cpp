/*
 * Decides from a path whether something is an interface package or a visual plug-in file. Folders
 * are judged by whether they hold an index document, other paths by their extension alone.
 */
#include "gui/packages/PackageKinds.h"

#include "framework/foundation/PathUtils.h"
#include "platform/File.h"

namespace gui {

namespace {

// The text after the last '.' of the path's last component; empty without one.
TString<unsigned short> ExtensionOf(const TString<unsigned short>& path) {
  const unsigned short* p = path.Chars();
  int dot = -1;
  for (int i = 0; i < path.Length(); ++i) {
    // A separator cancels any dot before it, so "v1.2/readme" has no extension. Later dots win, so
    // "a.tar.zip" gives "zip", and ".zip" gives "zip" as well.
    if (IsPathSeparator(p[i])) dot = -1;
    if (p[i] == '.') dot = i;
  }
  TString<unsigned short> out;
  if (dot >= 0) out.AssignW(p + dot + 1);
  return out;
}

bool ExtensionIs(const TString<unsigned short>& path, const char* extension) {
  TString<unsigned short> wanted;
  wanted.AssignA(extension);
  return CompareTextW(ExtensionOf(path).Chars(), wanted.Chars(), false) == 0;
}

}  // namespace

bool IsInterfacePackage(const TString<unsigned short>& path) {
  if (path.IsEmpty()) return false;
  TString<char> native(path);
  // The folder test comes first: a folder named "skin.zip" without an index is not a package. The
  // index must be a file, not a folder of that name.
  if (platform::PathKind(native.Chars()) == platform::kPathDirectory) {
    TString<char> index = MakePath(native.Chars(), kPackageIndex);
    return platform::PathKind(index.Chars()) == platform::kPathFile;
  }
  // Neither existence nor content is checked here, so a missing "a.zip" also passes; opening it is
  // what reveals the failure.
  for (const char* extension : kPackageExtensions)
    if (ExtensionIs(path, extension)) return true;
  return false;
}

bool IsVisualFile(const TString<unsigned short>& path) { return ExtensionIs(path, "zvp"); }

}  // namespace gui
