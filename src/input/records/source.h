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
// unsupported. A sound file (its first 12 bytes RIFF, RIFX, RF64 or BW64,
// any four bytes, WAVE) gives no text either: wave.h reads it on from byte
// 12. Does not throw and does not allocate: zlib's memory comes from a
// static pool.
#pragma once
#include <cstddef>

enum srcfault {
  nofault,
  damaged,  // corrupt data or header, a wrong check value or length, the file ending in a member
  unsupported,  // another compressor's signature
  unsound,      // a sound file of a layout not read (wave.h)
};

// Up to want bytes of text into dst. Fewer only at the text's end or at a
// fault, after which every call gives 0. Reports each read of the file, in
// the file's own bytes, to the progress line.
size_t srcread(char* dst, size_t want);

// Why the text ended, once srcread has given fewer bytes than asked.
srcfault srcfaulted();

enum soundkind { notsound, riff, rifx, rf64 };  // rf64: RF64 or BW64

// Whether the file is a sound file, and which; the kind of file is found
// first where no srcread has.
soundkind srcsound();

// The next srcread begins the file afresh (it must be at its start): the
// kind of file is found again and every byte buffered so far is dropped.
void srcstart();
