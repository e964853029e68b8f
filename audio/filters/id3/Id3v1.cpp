// Version 1 tags and the genre table.
#include <cstring>

#include "audio/filters/id3/Id3Tags.h"

namespace {

// The published version 1 list (0 to 79) and its common extension (80 to 147).
const char* const kGenres[kId3GenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alt. Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta Rap",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk/Rock",
    "National Folk",
    "Swing",
    "Fast-Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

// A field of up to `size` bytes: to its first zero, trailing blanks removed.
template <size_t N>
void CopyField(char (&out)[N], const uint8_t* field, size_t size) {
  // The loop stops one short of N, which leaves room for the terminator whatever size the caller
  // passes: the year takes 4 bytes into char[5], the texts 30 into char[31].
  size_t n = 0;
  while (n < size && n + 1 < N && field[n] != 0) {
    out[n] = char(field[n]);
    ++n;
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  // Written at the trimmed length, so a field of nothing but blanks becomes an empty text, which
  // counts as absent.
  out[n] = 0;
}

// Each byte the character of the same value.
WideText Latin1(const char* text) {
  // 31 characters and a terminator: enough for the 30 bytes of a tag field and for the longest
  // genre name, so neither is cut.
  unsigned short chars[32];
  size_t n = 0;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen it
  // to 0xFFE9.
  for (; text[n] && n < 31; ++n) chars[n] = static_cast<unsigned char>(text[n]);
  chars[n] = 0;
  return WideText(chars, int(n));
}

}  // namespace

const char* Id3GenreName(int number) { return number >= 0 && number < kId3GenreCount ? kGenres[number] : "Unknown"; }

// The caller must hand in 128 readable bytes, since the genre is the very last one.
Id3v1Tag ParseId3v1(const uint8_t* b) {
  Id3v1Tag tag;
  // Setting bit 0x20 folds the case: 'T' (0x54) and 't' (0x74) both give 0x74, and no other byte
  // does.
  if ((b[0] | 0x20) != 't' || (b[1] | 0x20) != 'a' || (b[2] | 0x20) != 'g') return tag;
  // The fields lie back to back: 3 marker bytes, three texts of 30, a year of 4, a comment of 30
  // and one genre byte make 128.
  CopyField(tag.title, b + 3, 30);
  CopyField(tag.artist, b + 33, 30);
  CopyField(tag.album, b + 63, 30);
  CopyField(tag.year, b + 93, 4);
  CopyField(tag.comment, b + 97, 30);
  tag.genre = Id3GenreName(b[127]);
  tag.valid = true;
  return tag;
}

// Each value is assigned even when its field is empty, and tag.valid is not looked at. It must
// therefore run before ParseId3v2 on the same record, or it would wipe what the frames set.
void StoreId3v1(const Id3v1Tag& tag, Id3TagValues* values) {
  values->title = Latin1(tag.title);
  values->artist = Latin1(tag.artist);
  values->album = Latin1(tag.album);
  values->comment = Latin1(tag.comment);
  values->genre = Latin1(tag.genre);
  // "1999" gives 1999; an empty field gives 0, which means no year.
  values->year = ParseTagNumber(Latin1(tag.year));
}
