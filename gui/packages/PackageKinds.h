// PackageKinds: what is an interface package. A package is an archive file of one of the kinds
// below, or a folder that holds "index.zml"; the interface enumerator searches its folder for
// these, and a file dropped on the player or named on its command line is installed as an
// interface when it is one of them. One list, so the two can never disagree.
//
// Threading: free functions; any thread.
#pragma once

#include "framework/foundation/TString.h"

namespace gui {

// The archive files that are packages, by the text after their last '.', compared without case.
inline constexpr const char* const kPackageExtensions[] = {"daf", "zip", "sgf", "sif", "package", "zimbrelinterface"};

// The index document every package holds.
inline constexpr char kPackageIndex[] = "index.zml";

// True for a folder that holds a file "index.zml", or a path whose extension is a package kind.
bool IsInterfacePackage(const TString<unsigned short>& path);
// True for a path that ends in ".zvp" (a visual plug-in), without case.
bool IsVisualFile(const TString<unsigned short>& path);

}  // namespace gui
