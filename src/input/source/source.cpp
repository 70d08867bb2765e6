// SPDX-License-Identifier: MIT
#include "input/source/source.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "dialogue/progress.h"
#include "platform/platform.h"
#include "run/runstate.h"

// Bytes of the file read but not yet used: raw[rpos, rend). A plain file's
// first bytes wait here while the kind of file is told; a gzip file's
// compressed bytes all pass through.
static unsigned char raw[1 << 15];
static size_t rpos, rend;
static bool rawend;  // the file has no more bytes (its end, or a read error)

enum filekind { unknown, plain, gzip, sound };
static filekind kind;
static srcfault fault;
static bool drained;  // a gzip file's last member has ended, or a fault was met
static soundkind sounds;
static long long flacat;

// The text's first two bytes, read to tell UTF-16, and given out first when
// they are no mark.
static unsigned char lead[2];
static size_t nlead, leadpos;
static bool begun;  // lead has been read

enum order { asis, le16, be16 };
static order units;
// UTF-16 bytes on their way to one byte each; an odd byte waits at wide[0].
static unsigned char wide[1 << 14];
static size_t odd;

// zlib's memory: inflate asks for its state and its 32 KB window once per
// file; they come from here, in turn, and are given back all at once.
alignas(16) static unsigned char arena[1 << 16];
static size_t arenatop;
static z_stream z;

static voidpf zget(voidpf, uInt items, uInt size) {
  if (size == 0 || items > sizeof arena / size) return Z_NULL;
  const size_t n = (size_t(items) * size + 15) & ~size_t(15);
  if (n > sizeof arena - arenatop) return Z_NULL;
  void* p = arena + arenatop;
  arenatop += n;
  return p;
}
static void zput(voidpf, voidpf) {}

void srcstart() {
  rpos = rend = 0;
  rawend = false;
  kind = unknown;
  fault = nofault;
  drained = false;
  nlead = leadpos = 0;
  begun = false;
  units = asis;
  odd = 0;
  arenatop = 0;
  sounds = notsound;
  flacat = 0;
}

srcfault srcfaulted() {
  return fault;
}

static size_t fileread(unsigned char* dst, size_t want) {
  if (rawend) return 0;
  const size_t got = std::fread(dst, 1, want, rs.infile);
  progress(got);
  if (got < want) rawend = true;
  return got;
}

// More compressed bytes: what is left moves to the front.
static void rawfill() {
  std::memmove(raw, raw + rpos, rend - rpos);
  rend -= rpos;
  rpos = 0;
  rend += fileread(raw + rend, sizeof raw - rend);
}

static bool starts(const char* sig, size_t len) {
  return rend >= len && std::memcmp(raw, sig, len) == 0;
}

// An ID3v2 tag at the start (its version bytes below FF, its size
// syncsafe): a FLAC stream where fLaC follows it directly, else a sound
// file of another kind (MP3 and others).
static soundkind id3() {
  if (rend < 10 || raw[3] == 0xFF || raw[4] == 0xFF) return notsound;
  long long s = 0;
  for (int j = 6; j < 10; ++j) {
    if (raw[j] >= 0x80) return notsound;
    s = s << 7 | raw[j];
  }
  const long long at = 10 + s + (raw[5] & 0x10 ? 10 : 0);  // a footer follows
  unsigned char m[4];
  if (!inseek(at) || fileread(m, 4) != 4 || std::memcmp(m, "fLaC", 4) != 0) return othersound;
  flacat = at;
  return flac;
}

// The kind of sound file, by its first bytes.
static soundkind soundof() {
  static const unsigned char w64[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                        0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  if (rend == 12 && std::memcmp(raw + 8, "WAVE", 4) == 0) {
    if (starts("RIFF", 4)) return riff;
    if (starts("RIFX", 4)) return rifx;
    if (starts("RF64", 4) || starts("BW64", 4)) return rf64;
  }
  if (rend == 12 && starts("FORM", 4)) {
    if (std::memcmp(raw + 8, "AIFF", 4) == 0) return aiff;
    if (std::memcmp(raw + 8, "AIFC", 4) == 0) return aifc;
    return othersound;
  }
  if (starts("fLaC", 4)) return flac;
  if (starts("TDSm", 4)) return tdmsfile;
  if (starts("TDSh", 4)) return tdmsindex;
  if (starts("ID3", 3)) return id3();
  if (starts("OggS", 4) || starts(".snd", 4) || starts("caff", 4) ||
      starts("\x1A\x45\xDF\xA3", 4) || starts("wvpk", 4) || starts("MAC ", 4) ||
      starts("TTA1", 4) || starts("#!AMR", 5) || starts("MThd", 4) ||
      (rend >= 8 && std::memcmp(raw + 4, "ftyp", 4) == 0) ||
      (rend >= 2 && raw[0] == 0xFF && raw[1] >= 0xF0 && raw[1] <= 0xFD))
    return othersound;
  if (starts("riff", 4) && rend == 12) {
    // Wave64's GUID runs to byte 16; the bytes stay text where it is not.
    rend += fileread(raw + 12, 4);
    if (rend == 16 && std::memcmp(raw + 4, w64, 12) == 0) return othersound;
  }
  return notsound;
}

// The kind of file, by its first bytes.
static void begin() {
  rend = fileread(raw, 12);
  kind = plain;
  sounds = soundof();
  if (sounds != notsound) {
    kind = sound;  // wave.h, flac.h or tdms.h reads on from here
    drained = true;
    return;
  }
  if (starts("\x1F\x8B", 2)) {
    kind = gzip;
    std::memset(&z, 0, sizeof z);
    z.zalloc = zget;
    z.zfree = zput;
    // 16 + 15: gzip members only, with their header, check value and length.
    if (inflateInit2(&z, 16 + 15) != Z_OK) fault = damaged;
  } else if (starts("\xFD\x37\x7A\x58\x5A\x00", 6) || starts("\x28\xB5\x2F\xFD", 4) ||
             (starts("BZh", 3) && rend >= 4 && raw[3] >= '1' && raw[3] <= '9') ||
             starts("\x50\x4B\x03\x04", 4)) {
    fault = unsupported;
  }
  if (fault) drained = true;
}

static size_t plainread(unsigned char* dst, size_t want) {
  size_t got = rend - rpos < want ? rend - rpos : want;
  std::memcpy(dst, raw + rpos, got);
  rpos += got;
  if (got < want) got += fileread(dst + got, want - got);
  return got;
}

static size_t gzipread(unsigned char* dst, size_t want) {
  if (drained) return 0;
  if (want > 1u << 30) want = 1u << 30;  // within zlib's uInt
  z.next_out = dst;
  z.avail_out = uInt(want);
  while (z.avail_out > 0) {
    if (rpos == rend) rawfill();
    z.next_in = raw + rpos;
    z.avail_in = uInt(rend - rpos);
    const int r = inflate(&z, Z_NO_FLUSH);
    rpos = rend - z.avail_in;
    if (r == Z_OK) continue;
    if (r == Z_STREAM_END) {
      // Another member follows where the next bytes are 1F 8B; anything
      // else after a member is ignored.
      if (rend - rpos < 2) rawfill();
      if (rend - rpos >= 2 && raw[rpos] == 0x1F && raw[rpos + 1] == 0x8B) {
        inflateReset(&z);
        continue;
      }
      drained = true;
      break;
    }
    // Corrupt data, a wrong check value or length, or (no progress though
    // every byte there is was given) the file ending inside a member.
    fault = damaged;
    drained = true;
    break;
  }
  return want - z.avail_out;
}

soundkind srcsound() {
  if (kind == unknown) begin();
  return sounds;
}

long long srcflacat() {
  return flacat;
}

static size_t text(unsigned char* dst, size_t want) {
  return kind == gzip ? gzipread(dst, want) : plainread(dst, want);
}

size_t srcread(char* out, size_t want) {
  unsigned char* dst = reinterpret_cast<unsigned char*>(out);
  if (kind == unknown) begin();
  if (fault == unsupported || kind == sound) return 0;
  if (!begun) {
    begun = true;
    nlead = text(lead, 2);
    if (nlead == 2 && lead[0] == 0xFF && lead[1] == 0xFE) units = le16;
    if (nlead == 2 && lead[0] == 0xFE && lead[1] == 0xFF) units = be16;
    if (units != asis) nlead = 0;  // the mark is not text
  }
  size_t got = 0;
  while (leadpos < nlead && got < want) dst[got++] = lead[leadpos++];
  if (units == asis) return got + text(dst + got, want - got);
  // Two bytes make one, ask for twice what is wanted (the wide allowing).
  const int hi = units == be16 ? 0 : 1;
  while (got < want) {
    const size_t room = 2 * (want - got) < sizeof wide ? 2 * (want - got) : sizeof wide;
    const size_t ask = room - odd;
    const size_t n = text(wide + odd, ask);
    const size_t have = odd + n;
    const size_t k = have / 2;
    for (size_t j = 0; j < k; ++j) {
      const unsigned u = unsigned(wide[2 * j + hi]) << 8 | wide[2 * j + 1 - hi];
      dst[got + j] = u < 128 ? (unsigned char)u : 0x80;
    }
    got += k;
    odd = have & 1;
    if (odd) wide[0] = wide[have - 1];
    if (n < ask) break;  // the end: an odd byte left is dropped
  }
  return got;
}
