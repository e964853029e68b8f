// Byte builders for ID3 tags in the tests: version 1 records field by field,
// version 2 frames (2.2 and 2.3 headers, text in ISO-8859-1 or UTF-16 with
// either byte order mark, COMM bodies, compressed bodies) and whole tags with
// unsynchronisation, an extended header with padding and a CRC.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace id3test {

using Bytes = std::string;

inline Bytes BigEndian(uint32_t v, int n) {
  Bytes b;
  for (int i = n - 1; i >= 0; --i) b.push_back(char((v >> (8 * i)) & 0xFF));
  return b;
}

inline Bytes Synchsafe(uint32_t v) {
  Bytes b;
  for (int i = 3; i >= 0; --i) b.push_back(char((v >> (7 * i)) & 0x7F));
  return b;
}

// A field padded with zeros (or cut) to n bytes.
inline Bytes Field(const std::string& text, size_t n, char pad = '\0') {
  Bytes b = text.substr(0, n);
  b.resize(n, pad);
  return b;
}

struct V1 {
  std::string marker = "TAG";
  std::string title, artist, album, year, comment;
  char padding = '\0';
  int genre = 12;
  int track = -1;  // 1.1: comment byte 28 zero, byte 29 the track
  Bytes Build() const {
    Bytes comment30 = Field(comment, 30, padding);
    if (track >= 0) {
      comment30[28] = 0;
      comment30[29] = char(track);
    }
    return Field(marker, 3) + Field(title, 30, padding) + Field(artist, 30, padding) + Field(album, 30, padding) +
           Field(year, 4, padding) + comment30 + Bytes(1, char(genre));
  }
};

// Text bodies: the encoding byte, then the text.
inline Bytes Latin1Text(const std::string& text) { return Bytes(1, '\0') + text; }
// UTF-16 of an ASCII text with a byte order mark; bigEndian picks FE FF.
inline Bytes Utf16(const std::string& text, bool bigEndian, bool mark = true, bool terminate = false) {
  Bytes b;
  if (mark) b += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text + (terminate ? std::string(1, '\0') : std::string())) {
    b += bigEndian ? Bytes(1, '\0') + Bytes(1, c) : Bytes(1, c) + Bytes(1, '\0');
  }
  return b;
}
inline Bytes Utf16Text(const std::string& text, bool bigEndian) { return Bytes(1, '\1') + Utf16(text, bigEndian); }
// COMM and USLT: encoding, language, description, text.
inline Bytes CommentBody(const std::string& description, const std::string& text, bool utf16 = false) {
  if (!utf16) return Bytes(1, '\0') + "eng" + description + Bytes(1, '\0') + text;
  return Bytes(1, '\1') + "eng" + Utf16(description, false, true, true) + Utf16(text, false);
}

// A 2.3 frame (10-byte header); formatFlags 0x80 marks it compressed.
inline Bytes Frame(const std::string& id, const Bytes& body, uint8_t formatFlags = 0) {
  return id + BigEndian(uint32_t(body.size()), 4) + Bytes(1, '\0') + Bytes(1, char(formatFlags)) + body;
}
// A 2.2 frame (6-byte header).
inline Bytes Frame22(const std::string& id, const Bytes& body) {
  return id + BigEndian(uint32_t(body.size()), 3) + body;
}
// A compressed 2.3 body: the stated inflated size, then the zlib stream.
inline Bytes Compressed(const Bytes& body, uint32_t statedSize) {
  uLongf n = compressBound(uLong(body.size()));
  Bytes out(n, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()));
  out.resize(n);
  return BigEndian(statedSize, 4) + out;
}

// FF followed by 00, E0 or above gets a 00 after the FF.
inline Bytes Unsynchronise(const Bytes& b) {
  Bytes out;
  for (size_t i = 0; i < b.size(); ++i) {
    out.push_back(b[i]);
    const uint8_t next = i + 1 < b.size() ? uint8_t(b[i + 1]) : 0;
    if (uint8_t(b[i]) == 0xFF && (next == 0x00 || next >= 0xE0)) out.push_back('\0');
  }
  return out;
}

struct V2 {
  int version = 3;
  Bytes frames;
  bool unsync = false;
  bool extended = false;
  uint32_t padding = 0;
  bool crc = false;
  int32_t crcDelta = 0;  // added to the right CRC
  uint8_t extraFlags = 0;
  Bytes Build() const {
    Bytes body;
    if (extended) {
      const Bytes area = frames + Bytes(padding, '\0');
      const uint32_t right = uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(frames.data()), uInt(frames.size())));
      body = BigEndian(crc ? 10 : 6, 4) + Bytes(1, char(crc ? 0x80 : 0)) + Bytes(1, '\0') + BigEndian(padding, 4);
      if (crc) body += BigEndian(right + uint32_t(crcDelta), 4);
      body += area;
    } else {
      body = frames + Bytes(padding, '\0');
    }
    if (unsync) body = Unsynchronise(body);
    const uint8_t flags = uint8_t((unsync ? 0x80 : 0) | (extended ? 0x40 : 0) | extraFlags);
    return "ID3" + Bytes(1, char(version)) + Bytes(1, '\0') + Bytes(1, char(flags)) + Synchsafe(uint32_t(body.size())) +
           body;
  }
};

}  // namespace id3test
