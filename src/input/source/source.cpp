// SPDX-License-Identifier: MIT
#include "input/source/source.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "dialogue/progress.h"
#include "platform/platform.h"
#include "state/runstate.h"

enum feed { unknown, plain, gzip, sound };  // how the bytes come
enum order { asis, le16, be16 };

// The source's state in one record, as zlib keeps a stream's, handed to
// each step below.
struct srcstate {
  // Bytes of the file read but not yet used: raw[rpos, rend). A plain
  // file's first bytes wait here while the kind of file is told; a gzip
  // file's compressed bytes all pass through.
  unsigned char raw[1 << 15];
  size_t rpos, rend;
  bool rawend;  // the file has no more bytes (its end, or a read error)

  feed kind;
  srcfault fault;
  bool drained;  // a gzip file's last member has ended, or a fault was met
  filekind sounds;
  long long flacat;

  // The text's first two bytes, read to tell UTF-16, and given out first
  // when they are no mark.
  unsigned char lead[2];
  size_t nlead, leadpos;
  bool begun;  // lead has been read

  order units;
  // UTF-16 bytes on their way to one byte each; an odd byte waits at
  // wide[0].
  unsigned char wide[1 << 14];
  size_t odd;

  // zlib's memory: inflate asks for its state and its 32 KB window once
  // per file; they come from here, in turn, and are given back all at once.
  alignas(16) unsigned char arena[1 << 16];
  size_t arenatop;
  z_stream z;
};
static srcstate sc;

void* arenatake(unsigned char* arena, size_t cap, size_t& top, size_t items, size_t size) {
  if (size == 0 || items > cap / size) return nullptr;
  const size_t n = (items * size + 15) & ~size_t(15);
  if (n > cap - top) return nullptr;
  void* p = arena + top;
  top += n;
  return p;
}

// zlib hands its opaque, the source's record, back to its allocator.
static voidpf zget(voidpf opaque, uInt items, uInt size) {
  srcstate& s = *static_cast<srcstate*>(opaque);
  return arenatake(s.arena, sizeof s.arena, s.arenatop, items, size);
}
static void zput(voidpf, voidpf) {}

void srcstart() {
  srcstate& s = sc;
  s.rpos = s.rend = 0;
  s.rawend = false;
  s.kind = unknown;
  s.fault = nofault;
  s.drained = false;
  s.nlead = s.leadpos = 0;
  s.begun = false;
  s.units = asis;
  s.odd = 0;
  s.arenatop = 0;
  s.sounds = textkind;
  s.flacat = 0;
}

srcfault srcfaulted() {
  return sc.fault;
}

size_t fileread(void* dst, size_t n) {
  const size_t got = std::fread(dst, 1, n, rs.infile);
  progress(got);
  return got;
}

static size_t rawread(srcstate& s, unsigned char* dst, size_t want) {
  if (s.rawend) return 0;
  const size_t got = fileread(dst, want);
  if (got < want) s.rawend = true;
  return got;
}

// More compressed bytes: what is left moves to the front.
static void rawfill(srcstate& s) {
  std::memmove(s.raw, s.raw + s.rpos, s.rend - s.rpos);
  s.rend -= s.rpos;
  s.rpos = 0;
  s.rend += rawread(s, s.raw + s.rend, sizeof s.raw - s.rend);
}

static bool starts(srcstate& s, const char* sig, size_t len) {
  return s.rend >= len && std::memcmp(s.raw, sig, len) == 0;
}

// An ID3v2 tag at the start (its version bytes below FF, its size
// syncsafe): a FLAC stream where fLaC follows it directly, else a sound
// file of another kind (MP3 and others).
static filekind id3(srcstate& s) {
  if (s.rend < 10 || s.raw[3] == 0xFF || s.raw[4] == 0xFF) return textkind;
  long long size = 0;
  for (int j = 6; j < 10; ++j) {
    if (s.raw[j] >= 0x80) return textkind;
    size = size << 7 | s.raw[j];
  }
  const long long at = 10 + size + (s.raw[5] & 0x10 ? 10 : 0);  // a footer follows
  unsigned char m[4];
  if (!inseek(at) || rawread(s, m, 4) != 4 || std::memcmp(m, "fLaC", 4) != 0) return othersound;
  s.flacat = at;
  return flac;
}

// The kind of sound file, by its first bytes.
static filekind soundof(srcstate& s) {
  static const unsigned char w64[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                        0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  if (s.rend == 12 && std::memcmp(s.raw + 8, "WAVE", 4) == 0) {
    if (starts(s, "RIFF", 4)) return riff;
    if (starts(s, "RIFX", 4)) return rifx;
    if (starts(s, "RF64", 4) || starts(s, "BW64", 4)) return rf64;
  }
  if (s.rend == 12 && starts(s, "FORM", 4)) {
    if (std::memcmp(s.raw + 8, "AIFF", 4) == 0) return aiff;
    if (std::memcmp(s.raw + 8, "AIFC", 4) == 0) return aifc;
    return othersound;
  }
  if (starts(s, "fLaC", 4)) return flac;
  if (starts(s, "TDSm", 4)) return tdmsfile;
  if (starts(s, "TDSh", 4)) return tdmsindex;
  if (starts(s, "ID3", 3)) return id3(s);
  if (starts(s, "OggS", 4) || starts(s, ".snd", 4) || starts(s, "caff", 4) ||
      starts(s, "\x1A\x45\xDF\xA3", 4) || starts(s, "wvpk", 4) || starts(s, "MAC ", 4) ||
      starts(s, "TTA1", 4) || starts(s, "#!AMR", 5) || starts(s, "MThd", 4) ||
      (s.rend >= 8 && std::memcmp(s.raw + 4, "ftyp", 4) == 0) ||
      (s.rend >= 2 && s.raw[0] == 0xFF && s.raw[1] >= 0xF0 && s.raw[1] <= 0xFD))
    return othersound;
  if (starts(s, "riff", 4) && s.rend == 12) {
    // Wave64's GUID runs to byte 16; the bytes stay text where it is not.
    s.rend += rawread(s, s.raw + 12, 4);
    if (s.rend == 16 && std::memcmp(s.raw + 4, w64, 12) == 0) return othersound;
  }
  return textkind;
}

// A MAT-file's 128-byte header: the endian mark IM or MI at bytes 126-127,
// the version before it in the mark's byte order; the first 4 bytes, the
// header's text, not all zero (a level-4 file's begin with a type word).
static filekind matof(srcstate& s) {
  if (s.rend < 128) s.rend += rawread(s, s.raw + s.rend, 128 - s.rend);
  if (s.rend < 128 || (s.raw[0] | s.raw[1] | s.raw[2] | s.raw[3]) == 0) return textkind;
  const unsigned char* m = s.raw + 126;
  const unsigned char* v = s.raw + 124;
  unsigned version;
  if (m[0] == 'I' && m[1] == 'M')
    version = unsigned(v[1]) << 8 | v[0];
  else if (m[0] == 'M' && m[1] == 'I')
    version = unsigned(v[0]) << 8 | v[1];
  else
    return textkind;
  return version == 0x0100 ? matfile : version == 0x0200 ? matv73 : textkind;
}

// The kind of file, by its first bytes.
static void begin(srcstate& s) {
  s.rend = rawread(s, s.raw, 12);
  s.kind = plain;
  s.sounds = soundof(s);
  if (s.sounds != textkind) {
    s.kind = sound;  // wave.h, flac.h or tdms.h reads on from here
    s.drained = true;
    return;
  }
  if (starts(s, "\x1F\x8B", 2)) {
    s.kind = gzip;
    std::memset(&s.z, 0, sizeof s.z);
    s.z.zalloc = zget;
    s.z.zfree = zput;
    s.z.opaque = &s;
    // 16 + 15: gzip members only, with their header, check value and length.
    if (inflateInit2(&s.z, 16 + 15) != Z_OK) s.fault = damaged;
  } else if (starts(s, "\xFD\x37\x7A\x58\x5A\x00", 6) || starts(s, "\x28\xB5\x2F\xFD", 4) ||
             (starts(s, "BZh", 3) && s.rend >= 4 && s.raw[3] >= '1' && s.raw[3] <= '9') ||
             starts(s, "\x50\x4B\x03\x04", 4)) {
    s.fault = unsupported;
  }
  if (s.kind == plain && !s.fault) {
    s.sounds = matof(s);
    if (s.sounds != textkind) {
      s.kind = sound;  // mat.h reads it
      s.drained = true;
      return;
    }
  }
  if (s.fault) s.drained = true;
}

static size_t plainread(srcstate& s, unsigned char* dst, size_t want) {
  size_t got = s.rend - s.rpos < want ? s.rend - s.rpos : want;
  std::memcpy(dst, s.raw + s.rpos, got);
  s.rpos += got;
  if (got < want) got += rawread(s, dst + got, want - got);
  return got;
}

static size_t gzipread(srcstate& s, unsigned char* dst, size_t want) {
  if (s.drained) return 0;
  if (want > 1u << 30) want = 1u << 30;  // within zlib's uInt
  s.z.next_out = dst;
  s.z.avail_out = uInt(want);
  while (s.z.avail_out > 0) {
    if (s.rpos == s.rend) rawfill(s);
    s.z.next_in = s.raw + s.rpos;
    s.z.avail_in = uInt(s.rend - s.rpos);
    const int r = inflate(&s.z, Z_NO_FLUSH);
    s.rpos = s.rend - s.z.avail_in;
    if (r == Z_OK) continue;
    if (r == Z_STREAM_END) {
      // Another member follows where the next bytes are 1F 8B; anything
      // else after a member is ignored.
      if (s.rend - s.rpos < 2) rawfill(s);
      if (s.rend - s.rpos >= 2 && s.raw[s.rpos] == 0x1F && s.raw[s.rpos + 1] == 0x8B) {
        inflateReset(&s.z);
        continue;
      }
      s.drained = true;
      break;
    }
    // Corrupt data, a wrong check value or length, or (no progress though
    // every byte there is was given) the file ending inside a member.
    s.fault = damaged;
    s.drained = true;
    break;
  }
  return want - s.z.avail_out;
}

filekind srckind() {
  srcstate& s = sc;
  if (s.kind == unknown) begin(s);
  return s.sounds;
}

long long srcflacat() {
  return sc.flacat;
}

static size_t text(srcstate& s, unsigned char* dst, size_t want) {
  return s.kind == gzip ? gzipread(s, dst, want) : plainread(s, dst, want);
}

size_t srcread(char* out, size_t want) {
  srcstate& s = sc;
  unsigned char* dst = reinterpret_cast<unsigned char*>(out);
  if (s.kind == unknown) begin(s);
  if (s.fault == unsupported || s.kind == sound) return 0;
  if (!s.begun) {
    s.begun = true;
    s.nlead = text(s, s.lead, 2);
    if (s.nlead == 2 && s.lead[0] == 0xFF && s.lead[1] == 0xFE) s.units = le16;
    if (s.nlead == 2 && s.lead[0] == 0xFE && s.lead[1] == 0xFF) s.units = be16;
    if (s.units != asis) s.nlead = 0;  // the mark is not text
  }
  size_t got = 0;
  while (s.leadpos < s.nlead && got < want) dst[got++] = s.lead[s.leadpos++];
  if (s.units == asis) return got + text(s, dst + got, want - got);
  // Two bytes make one, ask for twice what is wanted (the wide allowing).
  const int hi = s.units == be16 ? 0 : 1;
  while (got < want) {
    const size_t room = 2 * (want - got) < sizeof s.wide ? 2 * (want - got) : sizeof s.wide;
    const size_t ask = room - s.odd;
    const size_t n = text(s, s.wide + s.odd, ask);
    const size_t have = s.odd + n;
    const size_t k = have / 2;
    for (size_t j = 0; j < k; ++j) {
      const unsigned u = unsigned(s.wide[2 * j + hi]) << 8 | s.wide[2 * j + 1 - hi];
      dst[got + j] = u < 128 ? (unsigned char)u : 0x80;
    }
    got += k;
    s.odd = have & 1;
    if (s.odd) s.wide[0] = s.wide[have - 1];
    if (n < ask) break;  // the end: an odd byte left is dropped
  }
  return got;
}
