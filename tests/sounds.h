// SPDX-License-Identifier: MIT
// Sound files beyond WAV for the tests, with what each gives: the records
// as text (each time and amplitude written so that strtod gives the double
// and strtof the float it rounds to), then how the history ends. others()
// is the table of files of kinds no source reads and of bytes that stay
// text though they look like a sound file's start.
#pragma once
#include <string>
#include <vector>

#include "wav.h"

namespace snd {

enum ending {
  clean,    // the records of text, then the end
  refused,  // no record: "Unsupported sound file"
  damaged,  // the records of text, then "Damaged compressed file"
};

struct row {
  std::string name, bytes, text;
  ending end = clean;
};

inline std::string s(const char* p, size_t n) {
  return std::string(p, n);
}

// Files of the kinds no source reads, each refused, and lookalikes that
// stay text (the text "0 1\n1 2\n" after them does not read as numbers
// where the start is no number).
inline std::vector<row> others() {
  using namespace std::string_literals;
  std::vector<row> r;
  auto no = [&](const std::string& name, const std::string& head) {
    r.push_back({name, head + std::string(64, '\x55'), "", refused});
  };
  no("Ogg Vorbis", "OggS\0\x02"s + s("\0\0\0\0\0\0\0\0", 8));
  no("MP3 with an ID3v2 tag", "ID3\x03\0\0\0\0\0\x05"s + "abcde" + "\xFF\xFB\x90\x64");
  no("ID3v2 with a footer, then no fLaC",
     "ID3\x04\0\x10\0\0\0\x02"s + "ab" + "3DI\x04\0\x10\0\0\0\x02"s);
  no("ID3v2 tag running past the end", "ID3\x03\0\0\0\0\x7F\x7F"s);
  no("MP3 frame sync", "\xFF\xFB\x90\x64"s);
  no("AAC in ADTS", "\xFF\xF1\x50\x80"s);
  no("MPEG sync FF F0", "\xFF\xF0"s);
  no("MPEG sync FF FD", "\xFF\xFD"s);
  no("AU", ".snd\0\0\0\x18"s);
  no("CAF", "caff\0\x01\0\0desc"s);
  no("Wave64", "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\0\0"s + std::string(8, '\0') + "wave");
  no("MP4",
     "\0\0\0\x20"
     "ftypM4A "s +
         std::string(8, '\0'));
  no("MOV",
     "\0\0\0\x14"
     "ftypqt  "s);
  no("FORM of another type",
     "FORM\0\0\0\x04"
     "8SVX"s);
  no("FORM of type AIFX",
     "FORM\0\0\0\x04"
     "AIFX"s);
  no("WebM (EBML)", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s);
  no("Matroska audio (EBML)", "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"s);
  no("WavPack", "wvpk\x20\0\0\0\x10\x04"s);
  no("Monkey's Audio", "MAC \x96\x0F"s);
  no("TTA", "TTA1\x01\0\x02\0\x10\0"s);
  no("AMR", "#!AMR\n\x3C"s);
  no("AMR-WB", "#!AMR-WB\n\x04"s);
  no("AMR multichannel", "#!AMR_MC1.0\n"s);
  no("MIDI", "MThd\0\0\0\x06\0\x01\0\x02\x01\xE0"s);
  // As text these read no number; a line of them before records is a
  // header line.
  auto text = [&](const std::string& name, const std::string& head) {
    r.push_back({name, head, "", clean});
  };
  text("FF FE stays UTF-16", "\xFF\xFE"s);
  text("FF FF is text", "\xFF\xFF"s);
  text("FF EF is text", "\xFF\xEF"s);
  text("riff without Wave64's GUID", "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\0\x01"s);
  text("ID3 whose size is not syncsafe", "ID3\x03\0\0\0\0\x80\0"s);
  text("ID3 of version FF", "ID3\xFF\0\0\0\0\0\0"s);
  text("ID3 cut short", "ID3\x03\0"s);
  text("FORM cut short",
       "FORM\0\0\0\x04"
       "AIF"s);
  text("ftyp too early", "ftyp"s);
  text("EBML cut short", "\x1A\x45\xDF"s);
  text("#!AM cut short", "#!AM"s);
  text("#!AMX is text", "#!AMX\n"s);
  text("MThd in lower case", "mthd"s);
  text("MAC without its blank", "MAC\n"s);
  text("wvpk in capitals", "WVPK"s);
  text("TTA2 is text", "TTA2"s);
  r.push_back(
      {"an MPEG-like header line, then records", "\xFF\xEF\n0 1\n1 2\n", "0 1\n1 2\n", clean});
  return r;
}

}  // namespace snd
