// zb2_dafpack: writes DAF packages, the system's own package format, which
// nothing else in the system writes (test fixtures, the resource archive and
// skin packages are made with it).
//
//   zb2_dafpack [--layout 1|2] [--append] OUTPUT [--zlib] NAME=FILE ...
//
// --layout   1 ("LIST": fixed 100-byte records) or 2 ("LISTREV2", the
//            default: variable records, offsets counted from the directory's
//            end).
// --append   add the package to the end of OUTPUT instead of replacing it; a
//            reader positions its file at the package's first byte.
// --zlib     store the next entry as a zlib stream.
// NAME=FILE  an entry named NAME holding FILE's bytes. In layout 2, "#N=FILE"
//            stores the number N in place of a name.
//
// The layout is written field by field, little-endian. Exit code 0 on
// success, 1 for bad arguments, 2 when a file cannot be read or written.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ToolFiles.h"

namespace {

struct Entry {
  std::string name;
  bool numbered = false;
  uint32_t number = 0;
  bool zlib = false;
  std::string data;      // as stored
  uint32_t size = 0;     // uncompressed
  uint32_t offset = 0;   // layout 1: from the base; layout 2: from the directory's end
};

constexpr size_t kName1 = 84;  // the zero included
constexpr size_t kName2 = 80;

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

int Fail(int code, const std::string& message) { return ToolFail("zb2_dafpack", code, message); }

bool Deflate(const std::string& in, std::string& out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  out.resize(size);
  return true;
}

// The directory and data of a package; false when a size passes 32 bits.
bool Layout1(std::vector<Entry>& entries, std::string& out) {
  uint64_t directory = 108 + 100 * uint64_t(entries.size());
  uint64_t at = directory;
  for (Entry& e : entries) {
    if (at > UINT32_MAX) return false;
    e.offset = static_cast<uint32_t>(at);
    at += e.data.size();
  }
  if (at > UINT32_MAX) return false;
  out.assign("DAF\0LIST\0\0\0\0", 12);
  Put32(out, static_cast<uint32_t>(directory));
  out.append(88, '\0');
  Put32(out, static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Put32(out, e.zlib ? 1 : 0);
    std::string name = e.name;
    name.resize(kName1, '\0');
    out += name;
    Put32(out, e.offset);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, e.size);
  }
  for (const Entry& e : entries) out += e.data;
  return true;
}

bool Layout2(std::vector<Entry>& entries, std::string& out) {
  uint64_t directory = 48;
  uint64_t at = 0;
  for (Entry& e : entries) {
    directory += 2 + (e.numbered ? 4 : e.name.size() + 1) + 12;
    if (at > UINT32_MAX) return false;
    e.offset = static_cast<uint32_t>(at);
    at += e.data.size();
  }
  if (directory + at > UINT32_MAX) return false;
  out.assign("DAF\0LISTREV2", 12);
  Put32(out, static_cast<uint32_t>(directory));
  Put32(out, 0);
  std::string text = "zb2_dafpack";
  text.resize(20, '\0');
  out += text;
  Put32(out, static_cast<uint32_t>(directory + at));
  Put32(out, static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(out, static_cast<uint16_t>((e.zlib ? 1 : 0) | (e.numbered ? 2 : 0)));
    if (e.numbered) {
      Put32(out, e.number);
    } else {
      out += e.name;
      out.push_back('\0');
    }
    Put32(out, e.offset);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, e.size);
  }
  for (const Entry& e : entries) out += e.data;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int layout = 2;
  bool append = false;
  bool zlibNext = false;
  std::string output;
  std::vector<Entry> entries;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--layout" && i + 1 < argc) {
      layout = std::atoi(argv[++i]);
      if (layout != 1 && layout != 2) return Fail(1, "the layout is 1 or 2");
    } else if (arg == "--append") {
      append = true;
    } else if (arg == "--zlib") {
      zlibNext = true;
    } else if (output.empty()) {
      output = arg;
    } else {
      size_t eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) return Fail(1, "an entry is NAME=FILE: " + arg);
      Entry e;
      e.name = arg.substr(0, eq);
      if (e.name[0] == '#' && layout == 2) {
        char* end = nullptr;
        unsigned long n = std::strtoul(e.name.c_str() + 1, &end, 10);
        if (*end || e.name.size() == 1 || n > UINT32_MAX) return Fail(1, "a number entry is #N=FILE: " + arg);
        e.numbered = true;
        e.number = static_cast<uint32_t>(n);
        e.name.clear();
      } else if (e.name.size() >= (layout == 1 ? kName1 : kName2)) {
        return Fail(1, "name too long for the layout: " + e.name);
      }
      std::string bytes;
      if (!ReadWholeFile(arg.substr(eq + 1), bytes)) return Fail(2, "cannot read " + arg.substr(eq + 1));
      if (bytes.size() > UINT32_MAX) return Fail(1, "entry too large: " + arg);
      e.size = static_cast<uint32_t>(bytes.size());
      e.zlib = zlibNext;
      zlibNext = false;
      if (e.zlib) {
        if (!Deflate(bytes, e.data)) return Fail(2, "cannot compress " + arg);
      } else {
        e.data.swap(bytes);
      }
      entries.push_back(std::move(e));
    }
  }
  if (output.empty()) {
    return Fail(1, "usage: zb2_dafpack [--layout 1|2] [--append] OUTPUT [--zlib] NAME=FILE ...");
  }
  std::string package;
  if (!(layout == 1 ? Layout1(entries, package) : Layout2(entries, package)))
    return Fail(1, "the package passes 4 GiB");
  std::ofstream out(output, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out.write(package.data(), static_cast<std::streamsize>(package.size())) || !out.flush())
    return Fail(2, "cannot write " + output);
  return 0;
}
