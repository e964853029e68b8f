#include "platform/fonts/SystemFace.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <string>

namespace platform::fonts {

namespace {

// FreeType's library object is shared by every face of this copy of the layer: creating and
// disposing of faces goes through it, under this lock (FreeType asks for that), and so does
// fontconfig's matching. The library lives while a face is open.
std::mutex g_lock;
FT_Library g_library = nullptr;
int g_openFaces = 0;

// fontconfig keeps what FcInit loads for the rest of the process and never gives it back. When
// the library that holds this layer is unloaded, fontconfig would go with it and that state would
// be orphaned (a leak the leak checker cannot even name); so once initialised, fontconfig stays
// loaded until the process ends.
void PinFontconfig() {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FcInit), &info) == 0 || !info.dli_fname) return;
  // A reference that is never closed: RTLD_NODELETE keeps the mapping beyond it anyway.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool AcquireLibraryLocked() {
  if (!g_library) {
    PinFontconfig();
    if (!FcInit()) return false;
    if (FT_Init_FreeType(&g_library) != 0) {
      g_library = nullptr;
      return false;
    }
  }
  ++g_openFaces;
  return true;
}

void ReleaseLibraryLocked() {
  if (--g_openFaces == 0) {
    FT_Done_FreeType(g_library);
    g_library = nullptr;
  }
}

// 26.6 fixed point to whole pixels.
int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }
int32_t Floor26(FT_Pos v) { return static_cast<int32_t>(v >> 6); }
int32_t Round26(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

// The slant of an oblique face that has no italic of its own: x += 0.2126 y, in 16.16.
constexpr FT_Fixed kObliqueShear = 0x0366A;

const char* GenericFamily(uint8_t familyClass) {
  switch (familyClass) {
    case kFamilySans:
      return "sans-serif";
    case kFamilyMono:
      return "monospace";
    default:
      return "serif";
  }
}

struct Match {
  std::string file;
  int index = 0;
  std::string family;
  int slant = FC_SLANT_ROMAN;
};

// The names skins were written with, which a Linux desktop lacks, and the free face each stands
// for. fontconfig's own substitutions differ from machine to machine (one maps "MS Sans Serif" to
// DejaVu Sans, another to nothing in particular), so these are resolved here, the same everywhere.
struct FamilyAlias {
  const char* name;  // lower case; a request matches it without regard to ASCII case
  const char* family;
};
constexpr FamilyAlias kFamilyAliases[] = {
    {"arial", "Liberation Sans"},        {"ms sans serif", "Liberation Sans"},
    {"tahoma", "DejaVu Sans"},           {"courier new", "Liberation Mono"},
    {"times new roman", "Liberation Serif"},
};

// The family to ask fontconfig for: the alias's face, or the name as it was requested.
const char* AliasedFamily(const std::string& family) {
  for (const FamilyAlias& alias : kFamilyAliases) {
    const size_t length = std::char_traits<char>::length(alias.name);
    if (family.size() != length) continue;
    size_t i = 0;
    while (i < length && (family[i] >= 'A' && family[i] <= 'Z' ? family[i] - 'A' + 'a' : family[i]) == alias.name[i]) ++i;
    if (i == length) return alias.family;
  }
  return family.c_str();
}

// fontconfig's best face for the request: the name first (through the aliases above), the class's
// generic family after it.
bool MatchLocked(const FaceRequest& request, int64_t emPixels, Match* out) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!request.family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(AliasedFamily(request.family)));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(request.familyClass)));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(request.weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (emPixels > 0) FcPatternAddDouble(pattern, FC_PIXEL_SIZE, static_cast<double>(emPixels));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      out->family = reinterpret_cast<const char*>(family);
    if (FcPatternGetInteger(match, FC_SLANT, 0, &out->slant) != FcResultMatch) out->slant = FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return found;
}

// A face without outlines offers fixed sizes only: the strike nearest to the em size.
bool SelectNearestStrike(FT_Face face, int64_t emPixels) {
  if (face->num_fixed_sizes <= 0) return false;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i)
    if (std::abs(face->available_sizes[i].height - emPixels) < std::abs(face->available_sizes[best].height - emPixels))
      best = i;
  return FT_Select_Size(face, best) == 0;
}

bool SetSize(FT_Face face, int32_t height) {
  if (height < 0) {
    const int64_t em = -static_cast<int64_t>(height);
    if (!FT_IS_SCALABLE(face)) return SelectNearestStrike(face, em);
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) == 0;
  }
  if (!FT_IS_SCALABLE(face)) return SelectNearestStrike(face, height);
  // The cell height: the em size whose ascender and descender together make it.
  FT_Size_RequestRec size{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, static_cast<FT_Long>(height) * 64, 0, 0};
  return FT_Request_Size(face, &size) == 0;
}

FaceMetrics MetricsOf(FT_Face face) {
  const FT_Size_Metrics& sm = face->size->metrics;
  FaceMetrics m{};
  m.ascent = std::max(Ceil26(sm.ascender), 0);
  m.descent = std::max(-Floor26(sm.descender), 0);
  m.lineHeight = m.ascent + m.descent;
  if (m.lineHeight <= 0) m.lineHeight = m.ascent = std::max(Ceil26(sm.height), 1);
  if (FT_IS_SCALABLE(face)) {
    const FT_Pos position = FT_MulFix(face->underline_position, sm.y_scale);  // below the baseline: negative
    const FT_Pos thickness = FT_MulFix(face->underline_thickness, sm.y_scale);
    m.underlineThickness = std::max(Round26(thickness), 1);
    m.underlineTop = m.ascent - Round26(position) - m.underlineThickness / 2;
  } else {
    m.underlineThickness = 1;
    m.underlineTop = m.ascent + 1;
  }
  m.underlineThickness = std::min(m.underlineThickness, m.lineHeight);
  m.underlineTop = std::clamp(m.underlineTop, 0, m.lineHeight - m.underlineThickness);
  return m;
}

// The bitmap's rows as 8-bit coverage, whatever the pixel mode; false for a mode without one.
bool CopyCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>* out) {
  const int32_t width = static_cast<int32_t>(bitmap.width), rows = static_cast<int32_t>(bitmap.rows);
  out->assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
  if (width == 0 || rows == 0) return true;
  // The pitch is what goes down one row; a negative one starts from the last row in memory.
  const int64_t pitch = bitmap.pitch;
  const uint8_t* top = bitmap.buffer + (pitch < 0 ? (rows - 1) * -pitch : 0);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = top + y * pitch;
    uint8_t* to = out->data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
          to[x] =
              bitmap.num_grays == 256 ? row[x] : static_cast<uint8_t>(row[x] * 255 / std::max(bitmap.num_grays - 1, 1));
          break;
        case FT_PIXEL_MODE_MONO:
          to[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
          break;
        case FT_PIXEL_MODE_BGRA:
          to[x] = row[x * 4 + 3];
          break;
        default:
          return false;
      }
    }
  }
  return true;
}

}  // namespace

struct SystemFace::Impl {
  std::mutex lock;  // one glyph at a time through the face's glyph slot
  FT_Face face = nullptr;
  FaceMetrics metrics{};
  Match match;
  bool oblique = false;
  bool antialias = true;
};

namespace {

bool InBounds(const FaceRequest& request, int64_t* em) {
  *em = request.height < 0 ? -static_cast<int64_t>(request.height) : 0;
  return request.height != 0 && *em <= kMaxEmPixels && request.height <= 3 * kMaxEmPixels;
}

}  // namespace

OpenResult SystemFace::Open(const FaceRequest& request, std::unique_ptr<SystemFace>* out) {
  out->reset();
  int64_t em = 0;
  if (!InBounds(request, &em)) return OpenResult::kNoFace;
  Match match;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!AcquireLibraryLocked()) return OpenResult::kNoLibrary;
    const bool matched = MatchLocked(request, em, &match);
    ReleaseLibraryLocked();
    if (!matched) return OpenResult::kNoFace;
  }
  const std::string file = match.file;
  const int index = match.index;
  const OpenResult result = OpenFile(file, index, request, out);
  if (result == OpenResult::kOk) {
    (*out)->m->match = std::move(match);
    (*out)->m->oblique = request.italic && (*out)->m->match.slant < FC_SLANT_ITALIC;
    if ((*out)->m->oblique) {
      FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
      FT_Set_Transform((*out)->m->face, &shear, nullptr);
    }
  }
  return result;
}

OpenResult SystemFace::OpenFile(const std::string& file, int index, const FaceRequest& request,
                                std::unique_ptr<SystemFace>* out) {
  out->reset();
  int64_t em = 0;
  if (!InBounds(request, &em)) return OpenResult::kNoFace;
  auto impl = std::make_unique<Impl>();
  impl->antialias = request.antialias;
  impl->match.file = file;
  impl->match.index = index;
  std::lock_guard<std::mutex> guard(g_lock);
  if (!AcquireLibraryLocked()) return OpenResult::kNoLibrary;
  FT_Face face = nullptr;
  const bool opened = FT_New_Face(g_library, file.c_str(), index, &face) == 0;
  const bool sized = opened && SetSize(face, request.height) && face->size && face->size->metrics.y_ppem > 0 &&
                     face->size->metrics.y_ppem <= kMaxEmPixels;
  if (!sized) {
    if (opened) FT_Done_Face(face);
    ReleaseLibraryLocked();
    return OpenResult::kNoFace;
  }
  impl->face = face;
  impl->metrics = MetricsOf(face);
  if (face->family_name) impl->match.family = face->family_name;
  out->reset(new SystemFace(std::move(impl)));
  return OpenResult::kOk;
}

SystemFace::SystemFace(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

SystemFace::~SystemFace() {
  std::lock_guard<std::mutex> guard(g_lock);
  FT_Done_Face(m->face);
  ReleaseLibraryLocked();
}

const FaceMetrics& SystemFace::Metrics() const { return m->metrics; }
const std::string& SystemFace::Family() const { return m->match.family; }
const std::string& SystemFace::File() const { return m->match.file; }
bool SystemFace::Oblique() const { return m->oblique; }

bool SystemFace::Render(uint32_t character, GlyphImage* out) {
  std::lock_guard<std::mutex> guard(m->lock);
  FT_Face face = m->face;
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, m->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.width > static_cast<unsigned>(kMaxGlyphSide) || bitmap.rows > static_cast<unsigned>(kMaxGlyphSide))
    return false;
  const FT_Pos advance = slot->advance.x;
  if (advance < 0 || advance > static_cast<FT_Pos>(kMaxGlyphSide) * 64) return false;
  if (std::abs(slot->bitmap_left) > kMaxGlyphSide || std::abs(slot->bitmap_top) > kMaxGlyphSide) return false;
  if (!CopyCoverage(bitmap, &out->coverage)) return false;
  out->left = slot->bitmap_left;
  out->top = m->metrics.ascent - slot->bitmap_top;
  out->width = static_cast<int32_t>(bitmap.width);
  out->height = static_cast<int32_t>(bitmap.rows);
  out->advance = Round26(advance);
  return true;
}

}  // namespace platform::fonts
