// SPDX-License-Identifier: MIT
// The history's text, behind the text's block (text.h): the bytes of
// rs.infile as they are or, when the file begins with 1F 8B, the text its
// gzip members decompress to, one after another (bytes after the last
// member that do not begin another are ignored, as gzip -dc does); in
// either case narrowed from UTF-16 when the text begins with FF FE (little
// endian) or FE FF (big endian): a unit below 128 is that byte, any other
// unit the byte 0x80 (no number, no white space), a last odd byte is
// dropped, the mark is not part of the text. A file that begins with the
// signature of xz, zstd, bzip2 or zip gives no text and the fault
// unsupported. A sound file gives no text either: WAV (its first 12 bytes
// RIFF, RIFX, RF64 or BW64, any four bytes, WAVE) and AIFF (FORM, any four
// bytes, AIFF or AIFC), which wave.h reads on from byte 12; FLAC (fLaC, or
// an ID3v2 tag directly followed by fLaC), which flac.h reads; and the
// sound files of other kinds, which no source reads: Ogg (OggS), an ID3v2
// tag followed by anything else (MP3), an MPEG audio frame's sync (FF, then
// F0 to FD), AU (.snd), CAF (caff), Wave64 (riff and the rest of its GUID),
// MP4 (ftyp at byte 4), a FORM of another type, Matroska and WebM (EBML's
// 1A 45 DF A3), WavPack (wvpk), Monkey's Audio (MAC and a blank), TTA
// (TTA1), AMR and AMR-WB (#!AMR) and MIDI (MThd: notes, not samples). A
// TDMS file (TDSm, or TDSh, its index) gives no text: tdms.h reads it. Nor
// does a level-5 MAT-file, told where no signature above is: bytes 126-127
// IM or MI, the first 4 bytes not all zero, the version at bytes 124-125 (in
// the mark's byte order) 0x0100, which mat.h reads, or 0x0200 (v7.3, HDF5),
// which it refuses; another version leaves the file text. Does not throw
// and does not allocate: zlib's memory comes from a static pool.
#pragma once
#include <cstddef>
#include <cstdint>

// Why a source's block of records ended (records.h says each).
enum srcstop : unsigned char { more, ended, alone, faulted };

// The statistics pass's records where a source keeps them decoded ahead
// (records.h: rdtake): a run of records whose amplitudes stay in the
// source's storage and whose times come as what the pass needs of them,
// the steps worked out where the frames were decoded. Every time and step
// is the one rdblock would give. A run ends for the reasons a block does
// (never alone).
struct srcrun {
  const double* a;      // the amplitudes, valid until the next call; null
                        // where unit > 0 and the source kept only their
                        // sums (records.h: rdvalues gives them)
  uint32_t n;           // records in the run
  double first, last;   // the first and the last record's time
  double dtmin, dtmax;  // the extreme steps, each from the record before
                        // (none before the history's first): 1e90 and
                        // -1e90 where none is a number
  bool descends;        // a time below the one before it
  // Where unit > 0: every amplitude is a whole multiple of unit, at most 1
  // in magnitude, and s and q are their sum and sum of squares, exact.
  double unit;
  double s, q;
};

enum srcfault {
  nofault,
  damaged,  // corrupt data or header, a wrong check value or length, the file ending in a member
  unsupported,  // another compressor's signature
  unsound,      // a sound file of a layout not read (wave.h)
  untdms,       // a TDMS file not read (tdms.h)
  unmat,        // a MAT-file not read (mat.h)
};

// Up to want bytes of text into dst. Fewer only at the text's end or at a
// fault, after which every call gives 0. Reports each read of the file, in
// the file's own bytes, to the progress line.
size_t srcread(char* dst, size_t want);

// Up to n bytes of the file (rs.infile) into dst, fewer at its end or at
// an error; every read of the file's own bytes, by any source, is made
// here, which counts it on the progress line.
size_t fileread(void* dst, size_t n);

// zlib's memory for a stream, from a static arena of cap bytes of which
// top are taken: items x size bytes, aligned to 16, or null where they do
// not fit. Nothing is given back until the stream starts again (top 0).
void* arenatake(unsigned char* arena, size_t cap, size_t& top, size_t items, size_t size);

// Why the text ended, once srcread has given fewer bytes than asked.
srcfault srcfaulted();

// The kind of file its first bytes tell: textkind, a text; a sound file
// (rf64: RF64 or BW64; othersound: a kind no source reads); tdmsfile and
// tdmsindex: TDSm and TDSh, a logger's file; matfile and matv73: a
// MAT-file of level 5, and of v7.3.
enum filekind {
  textkind,
  riff,
  rifx,
  rf64,
  aiff,
  aifc,
  flac,
  othersound,
  tdmsfile,
  tdmsindex,
  matfile,
  matv73
};

// The file's kind, found first where no srcread has.
filekind srckind();

// Where a FLAC stream's fLaC begins: 0, or the byte after its ID3v2 tag.
long long srcflacat();

// The next srcread begins the file afresh (it must be at its start): the
// kind of file is found again and every byte buffered so far is dropped.
void srcstart();
