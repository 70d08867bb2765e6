// SPDX-License-Identifier: MIT
// Compressed and UTF-16 files for the tests, made with zlib itself: gzip
// members (with the optional header fields that gzip and pigz write), the
// kinds of damage, and UTF-16 text.
#pragma once
#include <zlib.h>

#include <cstdlib>
#include <string>

namespace gz {

struct header {
  const char* name = nullptr;     // FNAME, as gzip writes it
  const char* comment = nullptr;  // FCOMMENT
  std::string extra;              // FEXTRA, as bgzip writes it
  bool hcrc = false;              // FHCRC
};

// One gzip member holding text.
inline std::string member(const std::string& text, int level = 6, const header& h = {}) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  gz_header g{};
  std::string extra = h.extra;
  if (h.name || h.comment || !extra.empty() || h.hcrc) {
    g.name = reinterpret_cast<Bytef*>(const_cast<char*>(h.name));
    g.comment = reinterpret_cast<Bytef*>(const_cast<char*>(h.comment));
    if (!extra.empty()) {
      g.extra = reinterpret_cast<Bytef*>(extra.data());
      g.extra_len = uInt(extra.size());
    }
    g.hcrc = h.hcrc;
    g.os = 3;
    if (deflateSetHeader(&z, &g) != Z_OK) std::abort();
  }
  std::string out(deflateBound(&z, uLong(text.size())) + 64 + extra.size(), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A member with one byte changed: its check value (CRC-32), its length,
// its method byte (a broken header), or its first block's type set to the
// reserved 11 (a corrupt block).
inline std::string badcrc(std::string m) {
  m[m.size() - 8] ^= 0x01;
  return m;
}
inline std::string badlength(std::string m) {
  m[m.size() - 4] ^= 0x01;
  return m;
}
inline std::string badheader(std::string m) {
  m[2] = 7;
  return m;
}
inline std::string badblock(std::string m) {
  m[10] |= 0x06;  // a member made without header fields: its data start at byte 10
  return m;
}

// Text as UTF-16 with its byte-order mark; units are the bytes' values.
inline std::string utf16(const std::string& text, bool big) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    const char u = c, z = '\0';
    out += big ? z : u;
    out += big ? u : z;
  }
  return out;
}

}  // namespace gz
