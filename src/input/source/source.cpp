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

// The source's state in one record, as zlib keeps a stream's.
static struct {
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
} sc;

void* arenatake(unsigned char* arena, size_t cap, size_t& top, size_t items, size_t size) {
  if (size == 0 || items > cap / size) return nullptr;
  const size_t n = (items * size + 15) & ~size_t(15);
  if (n > cap - top) return nullptr;
  void* p = arena + top;
  top += n;
  return p;
}

static voidpf zget(voidpf, uInt items, uInt size) {
  return arenatake(sc.arena, sizeof sc.arena, sc.arenatop, items, size);
}
static void zput(voidpf, voidpf) {}

void srcstart() {
  sc.rpos = sc.rend = 0;
  sc.rawend = false;
  sc.kind = unknown;
  sc.fault = nofault;
  sc.drained = false;
  sc.nlead = sc.leadpos = 0;
  sc.begun = false;
  sc.units = asis;
  sc.odd = 0;
  sc.arenatop = 0;
  sc.sounds = textkind;
  sc.flacat = 0;
}

srcfault srcfaulted() {
  return sc.fault;
}

size_t fileread(void* dst, size_t n) {
  const size_t got = std::fread(dst, 1, n, rs.infile);
  progress(got);
  return got;
}

static size_t rawread(unsigned char* dst, size_t want) {
  if (sc.rawend) return 0;
  const size_t got = fileread(dst, want);
  if (got < want) sc.rawend = true;
  return got;
}

// More compressed bytes: what is left moves to the front.
static void rawfill() {
  std::memmove(sc.raw, sc.raw + sc.rpos, sc.rend - sc.rpos);
  sc.rend -= sc.rpos;
  sc.rpos = 0;
  sc.rend += rawread(sc.raw + sc.rend, sizeof sc.raw - sc.rend);
}

static bool starts(const char* sig, size_t len) {
  return sc.rend >= len && std::memcmp(sc.raw, sig, len) == 0;
}

// An ID3v2 tag at the start (its version bytes below FF, its size
// syncsafe): a FLAC stream where fLaC follows it directly, else a sound
// file of another kind (MP3 and others).
static filekind id3() {
  if (sc.rend < 10 || sc.raw[3] == 0xFF || sc.raw[4] == 0xFF) return textkind;
  long long s = 0;
  for (int j = 6; j < 10; ++j) {
    if (sc.raw[j] >= 0x80) return textkind;
    s = s << 7 | sc.raw[j];
  }
  const long long at = 10 + s + (sc.raw[5] & 0x10 ? 10 : 0);  // a footer follows
  unsigned char m[4];
  if (!inseek(at) || rawread(m, 4) != 4 || std::memcmp(m, "fLaC", 4) != 0) return othersound;
  sc.flacat = at;
  return flac;
}

// The kind of sound file, by its first bytes.
static filekind soundof() {
  static const unsigned char w64[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                        0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  if (sc.rend == 12 && std::memcmp(sc.raw + 8, "WAVE", 4) == 0) {
    if (starts("RIFF", 4)) return riff;
    if (starts("RIFX", 4)) return rifx;
    if (starts("RF64", 4) || starts("BW64", 4)) return rf64;
  }
  if (sc.rend == 12 && starts("FORM", 4)) {
    if (std::memcmp(sc.raw + 8, "AIFF", 4) == 0) return aiff;
    if (std::memcmp(sc.raw + 8, "AIFC", 4) == 0) return aifc;
    return othersound;
  }
  if (starts("fLaC", 4)) return flac;
  if (starts("TDSm", 4)) return tdmsfile;
  if (starts("TDSh", 4)) return tdmsindex;
  if (starts("ID3", 3)) return id3();
  if (starts("OggS", 4) || starts(".snd", 4) || starts("caff", 4) ||
      starts("\x1A\x45\xDF\xA3", 4) || starts("wvpk", 4) || starts("MAC ", 4) ||
      starts("TTA1", 4) || starts("#!AMR", 5) || starts("MThd", 4) ||
      (sc.rend >= 8 && std::memcmp(sc.raw + 4, "ftyp", 4) == 0) ||
      (sc.rend >= 2 && sc.raw[0] == 0xFF && sc.raw[1] >= 0xF0 && sc.raw[1] <= 0xFD))
    return othersound;
  if (starts("riff", 4) && sc.rend == 12) {
    // Wave64's GUID runs to byte 16; the bytes stay text where it is not.
    sc.rend += rawread(sc.raw + 12, 4);
    if (sc.rend == 16 && std::memcmp(sc.raw + 4, w64, 12) == 0) return othersound;
  }
  return textkind;
}

// A MAT-file's 128-byte header: the endian mark IM or MI at bytes 126-127,
// the version before it in the mark's byte order; the first 4 bytes, the
// header's text, not all zero (a level-4 file's begin with a type word).
static filekind matof() {
  if (sc.rend < 128) sc.rend += rawread(sc.raw + sc.rend, 128 - sc.rend);
  if (sc.rend < 128 || (sc.raw[0] | sc.raw[1] | sc.raw[2] | sc.raw[3]) == 0) return textkind;
  const unsigned char* m = sc.raw + 126;
  const unsigned char* v = sc.raw + 124;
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
static void begin() {
  sc.rend = rawread(sc.raw, 12);
  sc.kind = plain;
  sc.sounds = soundof();
  if (sc.sounds != textkind) {
    sc.kind = sound;  // wave.h, flac.h or tdms.h reads on from here
    sc.drained = true;
    return;
  }
  if (starts("\x1F\x8B", 2)) {
    sc.kind = gzip;
    std::memset(&sc.z, 0, sizeof sc.z);
    sc.z.zalloc = zget;
    sc.z.zfree = zput;
    // 16 + 15: gzip members only, with their header, check value and length.
    if (inflateInit2(&sc.z, 16 + 15) != Z_OK) sc.fault = damaged;
  } else if (starts("\xFD\x37\x7A\x58\x5A\x00", 6) || starts("\x28\xB5\x2F\xFD", 4) ||
             (starts("BZh", 3) && sc.rend >= 4 && sc.raw[3] >= '1' && sc.raw[3] <= '9') ||
             starts("\x50\x4B\x03\x04", 4)) {
    sc.fault = unsupported;
  }
  if (sc.kind == plain && !sc.fault) {
    sc.sounds = matof();
    if (sc.sounds != textkind) {
      sc.kind = sound;  // mat.h reads it
      sc.drained = true;
      return;
    }
  }
  if (sc.fault) sc.drained = true;
}

static size_t plainread(unsigned char* dst, size_t want) {
  size_t got = sc.rend - sc.rpos < want ? sc.rend - sc.rpos : want;
  std::memcpy(dst, sc.raw + sc.rpos, got);
  sc.rpos += got;
  if (got < want) got += rawread(dst + got, want - got);
  return got;
}

static size_t gzipread(unsigned char* dst, size_t want) {
  if (sc.drained) return 0;
  if (want > 1u << 30) want = 1u << 30;  // within zlib's uInt
  sc.z.next_out = dst;
  sc.z.avail_out = uInt(want);
  while (sc.z.avail_out > 0) {
    if (sc.rpos == sc.rend) rawfill();
    sc.z.next_in = sc.raw + sc.rpos;
    sc.z.avail_in = uInt(sc.rend - sc.rpos);
    const int r = inflate(&sc.z, Z_NO_FLUSH);
    sc.rpos = sc.rend - sc.z.avail_in;
    if (r == Z_OK) continue;
    if (r == Z_STREAM_END) {
      // Another member follows where the next bytes are 1F 8B; anything
      // else after a member is ignored.
      if (sc.rend - sc.rpos < 2) rawfill();
      if (sc.rend - sc.rpos >= 2 && sc.raw[sc.rpos] == 0x1F && sc.raw[sc.rpos + 1] == 0x8B) {
        inflateReset(&sc.z);
        continue;
      }
      sc.drained = true;
      break;
    }
    // Corrupt data, a wrong check value or length, or (no progress though
    // every byte there is was given) the file ending inside a member.
    sc.fault = damaged;
    sc.drained = true;
    break;
  }
  return want - sc.z.avail_out;
}

filekind srckind() {
  if (sc.kind == unknown) begin();
  return sc.sounds;
}

long long srcflacat() {
  return sc.flacat;
}

static size_t text(unsigned char* dst, size_t want) {
  return sc.kind == gzip ? gzipread(dst, want) : plainread(dst, want);
}

size_t srcread(char* out, size_t want) {
  unsigned char* dst = reinterpret_cast<unsigned char*>(out);
  if (sc.kind == unknown) begin();
  if (sc.fault == unsupported || sc.kind == sound) return 0;
  if (!sc.begun) {
    sc.begun = true;
    sc.nlead = text(sc.lead, 2);
    if (sc.nlead == 2 && sc.lead[0] == 0xFF && sc.lead[1] == 0xFE) sc.units = le16;
    if (sc.nlead == 2 && sc.lead[0] == 0xFE && sc.lead[1] == 0xFF) sc.units = be16;
    if (sc.units != asis) sc.nlead = 0;  // the mark is not text
  }
  size_t got = 0;
  while (sc.leadpos < sc.nlead && got < want) dst[got++] = sc.lead[sc.leadpos++];
  if (sc.units == asis) return got + text(dst + got, want - got);
  // Two bytes make one, ask for twice what is wanted (the wide allowing).
  const int hi = sc.units == be16 ? 0 : 1;
  while (got < want) {
    const size_t room = 2 * (want - got) < sizeof sc.wide ? 2 * (want - got) : sizeof sc.wide;
    const size_t ask = room - sc.odd;
    const size_t n = text(sc.wide + sc.odd, ask);
    const size_t have = sc.odd + n;
    const size_t k = have / 2;
    for (size_t j = 0; j < k; ++j) {
      const unsigned u = unsigned(sc.wide[2 * j + hi]) << 8 | sc.wide[2 * j + 1 - hi];
      dst[got + j] = u < 128 ? (unsigned char)u : 0x80;
    }
    got += k;
    sc.odd = have & 1;
    if (sc.odd) sc.wide[0] = sc.wide[have - 1];
    if (n < ask) break;  // the end: an odd byte left is dropped
  }
  return got;
}
