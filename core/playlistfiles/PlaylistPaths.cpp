/*
 * Joins and relativises paths as text, without asking the file system. Both public functions first
 * turn their input into "/" form, and the helpers rely on that, since they look for "/" alone.
 * JoinPath builds its result component by component; MakeRelativePath shortens the directory until
 * the path lies below it.
 */
#include "core/playlistfiles/PlaylistPaths.h"

#include <string>
#include <vector>

#include "framework/foundation/PathUtils.h"

namespace {

using Text = std::basic_string<unsigned short>;

constexpr unsigned short kSlash = '/';

Text Normalised(const TString<unsigned short>& path) {
  Text out(path.Chars(), static_cast<size_t>(path.Length()));
  for (unsigned short& c : out)
    if (IsPathSeparator(c)) c = kSlash;
  return out;
}

TString<unsigned short> ToTString(const Text& text) {
  return TString<unsigned short>(text.data(), static_cast<int>(text.size()));
}

bool IsAbsolute(const Text& path) {
  return (!path.empty() && path[0] == kSlash) || (path.size() >= 2 && path[1] == ':');
}

bool EndsWithSlash(const Text& text) { return !text.empty() && text.back() == kSlash; }

// ".." on the path built so far: a trailing separator goes first, then the
// last component; the separator before it stays.
void DropLastComponent(Text& result) {
  if (result.empty()) return;
  // "/a/b/" becomes "/a/b" and then "/a/"; a lone "a" becomes empty.
  if (EndsWithSlash(result)) result.pop_back();
  size_t slash = result.rfind(kSlash);
  result.erase(slash == Text::npos ? 0 : slash + 1);
}

}  // namespace

TString<unsigned short> JoinPath(const TString<unsigned short>& directory, const TString<unsigned short>& relative) {
  const Text rel = Normalised(relative);
  if (IsAbsolute(rel)) return ToTString(rel);
  Text result = Normalised(directory);
  if (rel.empty()) {
    if (!EndsWithSlash(result)) result.push_back(kSlash);
    return ToTString(result);
  }
  for (size_t start = 0; start < rel.size();) {
    size_t slash = rel.find(kSlash, start);
    const bool followed = slash != Text::npos;
    const Text component = rel.substr(start, followed ? slash - start : Text::npos);
    start = followed ? slash + 1 : rel.size();
    static const unsigned short kDot[] = {'.'};
    static const unsigned short kDotDot[] = {'.', '.'};
    if (component.empty() || component == Text(kDot, 1)) continue;  // "a//b" and "./" add nothing
    if (component == Text(kDotDot, 2)) {
      DropLastComponent(result);
      continue;
    }
    if (!EndsWithSlash(result)) result.push_back(kSlash);
    result += component;
    // Keeps a separator that ends the relative path: "c/" on "/a/b" gives "/a/b/c/".
    if (followed) result.push_back(kSlash);
  }
  return ToTString(result);
}

TString<unsigned short> MakeRelativePath(const TString<unsigned short>& directory,
                                         const TString<unsigned short>& path) {
  const Text target = Normalised(path);
  Text base = Normalised(directory);
  while (base.size() > 1 && EndsWithSlash(base)) base.pop_back();
  // The directory cut at each component boundary, longest first ("/a/b",
  // "/a", ""), until the path lies below the cut.
  for (int cut = 0;; ++cut) {
    // The text must match up to a component boundary: "/a/b" begins "/a/bc/x.mp3", but "c"
    // follows, so the cut goes on to "/a". The comparison comes first because it also proves that
    // the path is long enough to be indexed.
    const bool below = target.compare(0, base.size(), base) == 0 &&
                       (target.size() == base.size() || target[base.size()] == kSlash || EndsWithSlash(base));
    if (below) {
      Text out;
      for (int i = 0; i < cut; ++i) out += Text{'.', '.', kSlash};
      size_t rest = base.size();
      // Skips the separator after the cut, as the result must not begin with one. For "/x/y.mp3"
      // against "/a/b" the cut reaches "" after two steps and gives "../../x/y.mp3".
      if (rest < target.size() && target[rest] == kSlash) ++rest;
      out += target.substr(rest);
      return ToTString(out);
    }
    // Reached when even the empty cut fails, as for "c:/x" against "/a": no separator starts the
    // path.
    if (base.empty()) return ToTString(target);
    const size_t slash = base.rfind(kSlash);
    // Shortens base by at least one character each round, so the loop ends.
    base.erase(slash == Text::npos ? 0 : slash);
  }
}
