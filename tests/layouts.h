// SPDX-License-Identifier: MIT
// One history in the layouts that spreadsheets, loggers and measurement
// programs export, each beside the same numbers blank-separated, one pair
// a line: the run on either must give the same bytes. Shared by the native
// end-to-end tests and the cross-target runs.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace layouts {

// Eight records: times, then amplitudes as their writers print them.
inline const char* const times[] = {"0.000", "0.001", "0.002", "0.003",
                                    "0.004", "0.005", "0.006", "0.007"};
// Same count and order as the times: the loops below index both arrays by one k up to 8. The
// spellings differ on purpose, with and without a point, with "e" and "E", and they go into the
// text under test and the expected text unchanged.
inline const char* const amps[] = {"0.309", "-1.25", "2.5e-1", "0.8",
                                   "-0.3",  "1",     "0.125",  "-7.5E-1"};

// The numbers with a decimal comma in place of the point.
inline std::string comma(const std::string& s) {
  // Works on a copy and changes every point in the string, so whole bodies can be passed as well
  // as single numbers: "2.5e-1" becomes "2,5e-1", while "1" stays as it is.
  std::string t = s;
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

// The records as lines: "lead" before the time, "mid" between the fields,
// "tail" after the amplitude, "eol" the line end; dc: decimal commas.
inline std::string lines(const std::string& lead, const std::string& mid, const std::string& tail,
                         const std::string& eol, bool dc = false, int from = 0, int to = 8) {
  std::string s;
  // The range is half open and not checked against the arrays, so it must stay within 0 to 8. Two
  // calls with 0, 3 and 3, 8 give together the records of one full call, which lets a row put
  // something between them; from equal to to gives an empty string.
  for (int k = from; k < to; ++k)
    s += lead + (dc ? comma(times[k]) : times[k]) + mid + (dc ? comma(amps[k]) : amps[k]) + tail +
         eol;
  return s;
}

// The reference form, "0.000 0.309" on the first line. The range cuts it short for rows whose
// history ends early.
inline std::string blank(int from = 0, int to = 8) {
  return lines("", " ", "", "\n", false, from, to);
}

// The amplitudes beside times worked out as the reader does: x0 + k x dx,
// or the written time over div, written so that they read back exactly.
inline std::string counted(double x0, double dx, int from = 0, int to = 8) {
  std::string s;
  // At 17 significant digits a double takes at most 24 characters, so with the blank and the final
  // zero it fits.
  char b[40];
  for (int k = from; k < to; ++k) {
    // Each time is one product and one sum, not dx added k times, which would gather rounding
    // errors and fail a comparison bit for bit. Seventeen significant digits bring the same double
    // back when read. With x0 = 1.5 and dx = 0.001, record 2 is at about 1.502. The blank in the
    // format is the field separator.
    std::snprintf(b, sizeof b, "%.17g ", x0 + double(k) * dx);
    // The amplitude is copied as text rather than converted and printed again, so both runs start
    // from the same characters.
    s += b + std::string(amps[k]) + "\n";
  }
  return s;
}
inline std::string divided(double div, int from = 0, int to = 8) {
  std::string s;
  char b[40];
  for (int k = from; k < to; ++k) {
    // A division, not a product with the inverse: 1e-3 has no exact double, so multiplying could
    // differ in the last bit. For div = 1e3 the written "0.002" becomes about 2e-06.
    std::snprintf(b, sizeof b, "%.17g ", std::strtod(times[k], nullptr) / div);
    s += b + std::string(amps[k]) + "\n";
  }
  return s;
}

// Whether a layout reads the same in UTF-16: not where it holds characters
// beyond ASCII (the UTF-8 mark, a micro or an infinity sign), which
// narrowing makes no character.
inline bool narrows(const std::string& s) {
  // The cast is needed where char is signed: a byte such as 0xE2 would be negative there and never
  // reach 0x80. In UTF-8 each byte of a character beyond ASCII is at least 0x80, so the first one
  // found settles it. An empty string passes.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// One case: text and same are read separately and must give equal records. An empty same means
// that no record may come out, and a last line with one number stands for a time without an
// amplitude.
struct row {
  const char* name;
  std::string text;
  std::string same;  // the same numbers blank-separated
};

// Declared ahead because rows() calls it before its definition.
std::vector<row> instruments();

inline std::vector<row> rows() {
  // Expected by every row that yields just the eight records; rows that yield one more append it.
  const std::string all = blank();
  // Two kinds of ending are told apart. A line whose time is no number ends the history without a
  // trace: after "End of data," the good line "0.008,5" is not expected. A good time with a
  // missing or unreadable amplitude still gives a last record, the time alone: "0.008," adds
  // "0.008", and the following "0.009,3" is not read.
  std::vector<row> v = {
      {"comma", lines("", ",", "", "\n"), all},
      {"comma with a header line", "Time (s),Accel X (g)\n" + lines("", ",", "", "\n"), all},
      {"comma, CR LF", "Time (s),Accel X (g)\r\n" + lines("", ",", "", "\r\n"), all},
      {"semicolon with decimal commas", "Zeit;Beschl.\n" + lines("", ";", "", "\n", true), all},
      {"semicolon with decimal commas, no header", lines("", ";", "", "\n", true), all},
      {"semicolon with points", lines("", ";", "", "\n"), all},
      {"tab with decimal commas", lines("", "\t", "", "\n", true), all},
      {"tab with decimal commas and a header", "Temps\tValeur\n" + lines("", "\t", "", "\n", true),
       all},
      {"quoted fields", "\"Time\",\"Accel\"\n" + lines("\"", "\",\"", "\"", "\n"), all},
      {"quoted decimal commas", "\"Zeit\";\"Wert\"\n" + lines("\"", "\";\"", "\"", "\n", true),
       all},
      {"blanks around fields", lines(" \v", " ,  ", " \f", "\n"), all},
      {"CR-only line ends", "time,amp\r" + lines("", ",", "", "\r"), all},
      {"a UTF-8 mark and a header", "\xEF\xBB\xBFTime,Value\n" + lines("", ",", "", "\n"), all},
      {"a UTF-8 mark, no header", "\xEF\xBB\xBF" + lines("", ",", "", "\n"), all},
      {"a header block with numbers and dates",
       "Logger 2000 export\nDate: 2024-03-01 12:00:01\nRate 1000 Hz, 2 channels\n"
       "1000 samples\n12:00:01 3\nTime\tCh1\tCh2\n" +
           lines("", "\t", "\t9.5", "\n"),
       all},
      {"blank-separated after a header", "time amplitude\n" + blank(), all},
      {"tabs after a header", "Time\tAmp\n" + lines("", "\t", "", "\n"), all},
      {"blank lines inside the data",
       lines("", ",", "", "\n", false, 0, 3) + "\n  \n\r\n" + lines("", ",", "", "\n", false, 3, 8),
       all},
      {"a footer", lines("", ",", "", "\n") + "End of data,\n0.008,5\n", all},
      // In a tab layout, a tab before the time leaves field 1 empty.
      {"a line of tabs only in a tab layout",
       "Time\tAmp\n" + lines("", "\t", "", "\n") + "\t\t\n0.008\t5\n", all},
      {"a line with a leading tab in a tab layout",
       "Time\tAmp\n" + lines("", "\t", "", "\n") + "\t0.008\t5\n", all},
      {"a second header", "t,a\n" + lines("", ",", "", "\n") + "t,a\n0.008,5\n", all},
      {"an empty amplitude field", lines("", ",", "", "\n") + "0.008,\n0.009,3\n", all + "0.008\n"},
      {"an amplitude that is no number", lines("", ";", "", "\n", true) + "0,008;1.234,5\n",
       all + "0.008\n"},
      {"no amplitude field", lines("", ",", "", "\n") + "0.008\n", all + "0.008\n"},
      {"a third and fourth column", lines("", ",", ",1.5,-2", "\n"), all},
      {"a third column with decimal commas", lines("", ";", ";7,25", "\n", true), all},
      {"no final line end", lines("", ",", "", "\n") + "0.008,4", all + "0.008 4\n"},
      {"no data line", "Time,Accel\nno data\n", ""},
      {"a time that is a clock", "Time,Value\n12:00:01,3\n", ""},
      // Files that today's grammar reads read as they did.
      {"commas after the first line", blank(0, 3) + "0.003,0.8\n", blank(0, 3) + "0.003\n"},
      {"a first line whose field 1 is no number", "0.000 0.309 0.001,1\n", "0.000 0.309\n0.001\n"},
  };
  for (row& r : instruments()) v.push_back(r);
  return v;
}

// Oscilloscopes' and LabVIEW's exports as they write them.
inline std::vector<row> instruments() {
  const std::string all = blank();
  // Rigol: an index, the channels, a start and an increment in line 2.
  const std::string rhead = "X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,-1.06e-05,2e-09\n";
  // Two Rigol bodies: one with a second channel and a closing comma, one with a single channel and
  // CR LF. Field 1 is the index k, not a time.
  std::string rdata, rcrlf;
  for (int k = 0; k < 8; ++k) {
    // The second channel is the same in every line, so a reader that took the wrong column would
    // show 16.3 throughout.
    rdata += std::to_string(k) + "," + amps[k] + ",1.63e+01,\n";
    rcrlf += std::to_string(k) + "," + amps[k] + "\r\n";
  }
  // Start and increment repeat the numbers in the Rigol headers, above and in the rows; change
  // them together. Record 1 is at -1.06e-05 + 2e-09, about -1.0598e-05.
  const std::string rigol = counted(-1.06e-05, 2e-09);
  // Tektronix: settings in fields 1-3, the time and the value in 4 and 5.
  const char* const settings[] = {"Record Length,2.500000e+03,",
                                  "Sample Interval,1.000000e-03,",
                                  "Trigger Point,0.000000000000e+00,",
                                  "",
                                  "Source,CH1,",
                                  "Vertical Units,V,",
                                  "",
                                  ""};
  std::string tek;
  // Each line must have exactly three fields before the time. A setting brings two and its commas,
  // an empty entry is replaced by ",,", and the comma that follows closes field 3. So k = 3 gives
  // ",,,   0.003,   0.8,". The settings need one entry for each of the eight records.
  for (int k = 0; k < 8; ++k)
    tek += std::string(*settings[k] ? settings[k] : ",,") + ",   " + times[k] + ",   " + amps[k] +
           ",\n";
  // PicoScope: times in the unit of line 2.
  const std::string ms = lines("", ",", "", "\n");
  // The infinity sign in UTF-8, written for a sample over range. After a units line such a sample
  // is dropped with its time: "0.005" is not expected in the millisecond row. Without a units line
  // the field is merely no number, and the time 0.008 stays as a last record.
  const std::string inf = "\xE2\x88\x9E";
  // LabVIEW: a file header, a segment header, the column names.
  auto lvm = [](const char* sep, const char* dec, const char* xcols, const char* x0,
                const char* dx) {
    // The header names the separator by a word, and its first letter picks the character: "Comma"
    // gives a comma, anything else a tab.
    const std::string s = sep[0] == 'C' ? "," : "\t";
    // X0 and Delta_X stand between the two end marks, so a reader that stopped at the first would
    // miss them. Both go in as given, hence a caller with decimal commas passes "1,5" and "0,001".
    return "LabVIEW Measurement" + s + "\nWriter_Version" + s + "2\nReader_Version" + s +
           "2\nSeparator" + s + sep + "\nDecimal_Separator" + s + dec + "\nMulti_Headings" + s +
           "No\nX_Columns" + s + xcols + "\nTime_Pref" + s + "Relative\n***End_of_Header***" + s +
           "\n" + s + "\nChannels" + s + "1" + s + "\nSamples" + s + "8" + s + "\nX0" + s + x0 + s +
           "\nDelta_X" + s + dx + s + "\n***End_of_Header***" + s + "\nX_Value" + s + "Untitled" +
           s + "Comment\n";
  };
  // Lines without an X column: the leading separator leaves field 1 empty and the amplitude is
  // field 2, as in a tab followed by -1.25.
  std::string nox, noxcomma;
  for (int k = 0; k < 8; ++k) {
    nox += std::string("\t") + amps[k] + "\n";
    noxcomma += std::string(",") + amps[k] + "\n";
  }
  // This works on the tab form only; in the other body, separators and decimal signs would become
  // the same character.
  const std::string noxdc = comma(nox);
  const std::string lvmno = counted(0, 0.001);
  // Put between two copies of the data, this ends the history after the first eight samples. A
  // mere empty line does not, nor does it use up a count: in the row split before 0.8, that sample
  // keeps the time 3 x 0.001.
  const std::string seg2 = "Channels\t1\t\nSamples\t8\t\n***End_of_Header***\t\n";
  // Where times are counted, a line without a readable amplitude gives no record at all:
  // "4,****,16" leaves records 0 to 3. Tektronix lines carry their own time, so there "0.008,"
  // still adds a time alone. A step of 0 is treated differently by format: the Rigol row falls
  // back to the index as the time, "0 0.309", "1 -1.25" and so on, while the LabVIEW row expects
  // nothing.
  return {
      {"Rigol: start and increment", rhead + rdata, rigol},
      {"Rigol: CR LF, one channel",
       "X,CH1,Start,Increment\r\nSequence,Volt,-1.06e-05,2e-09\r\n" + rcrlf, rigol},
      {"Rigol: the second channel alone",
       "X,CH2,Start,Increment,\nSequence,Volt,-1.06e-05,2e-09\n" + rcrlf, rigol},
      {"Rigol: a line without the channel ends the history", rhead + rdata + "8,,16\n9,1,16\n",
       rigol},
      {"Rigol: a channel field that is no number",
       rhead + rdata.substr(0, rdata.find("\n4,") + 1) + "4,****,16\n",
       counted(-1.06e-05, 2e-09, 0, 4)},
      {"Rigol: an increment of 0 reads as today",
       "X,CH1,Start,Increment,\nSequence,Volt,0,0\n" + rdata,
       "0 0.309\n1 -1.25\n2 2.5e-1\n3 0.8\n4 -0.3\n5 1\n6 0.125\n7 -7.5E-1\n"},
      {"a header with Start but no Increment", "Start,Value\n" + ms, all},
      {"Tektronix: settings beside the data", tek, all},
      {"Tektronix: no value in the last line", tek + ",,,   0.008,\n,,,   0.009,   1\n",
       all + "0.008\n"},
      {"Tektronix: a footer ends the history", tek + "end,,,\n", all},
      {"Siglent: Record Length without a time in field 4",
       "Record Length,Analog:8\nSample Interval,1.00E-03\nSecond,Volt\n" + ms, all},
      {"PicoScope CSV, milliseconds", "Time,Channel A\n(ms),(V)\n\n" + ms, divided(1e3)},
      {"PicoScope CSV, two channels, CR LF",
       "Time,Channel A,Channel B\r\n(us),(V),(mV)\r\n\r\n" + lines("", ",", ",5", "\r\n"),
       divided(1e6)},
      {"PicoScope text export, microseconds",
       "Time\tChannel A\n(\xC2\xB5s)\t(V)\n\n" + lines("", "\t", "", "\n"), divided(1e6)},
      {"units in nanoseconds, semicolons",
       "Time;Signal\n  (ns) ;(V)\n" + lines("", ";", "", "\n", true), divided(1e9)},
      {"units in seconds", "Time,Channel A\n(s),(V)\n" + ms, all},
      {"units, numbers across white space", "Time\n(ms)\n" + blank(), divided(1e3)},
      {"over range ends the history",
       "Time,Channel A\n(ms),(V)\n\n" + lines("", ",", "", "\n", false, 0, 5) + "0.005," + inf +
           "\n0.006,1\n",
       divided(1e3, 0, 5)},
      {"negative over range",
       "Time,Channel A\n(ms),(V)\n" + lines("", ",", "", "\n", false, 0, 3) + "0.003, -" + inf +
           "\n",
       divided(1e3, 0, 3)},
      {"over range among white space",
       "Time\n(ms)\n" + blank(0, 3) + "0.003 +" + inf + " 0.004 1\n", divided(1e3, 0, 3)},
      {"the first sample over range", "Time,Channel A\n(ms),(V)\n0," + inf + "\n", ""},
      {"over range without a units line", "Time,Channel A\n" + ms + "0.008," + inf + "\n",
       all + "0.008\n"},
      {"a units line that is not the second", "Time,Channel A\nx,y\n(ms),(V)\n" + ms, all},
      {"LabVIEW, no X columns", lvm("Tab", ".", "No", "0.0000000000000000E+0", "0.001000") + nox,
       lvmno},
      {"LabVIEW, no X columns, commas",
       lvm("Comma", ".", "No", "0.0000000000000000E+0", "0.001000") + noxcomma, lvmno},
      {"LabVIEW, no X columns, decimal commas", lvm("Tab", ",", "No", "1,5", "0,001") + noxdc,
       counted(1.5, 0.001)},
      {"LabVIEW, one X column", lvm("Tab", ".", "One", "0", "0.001") + lines("", "\t", "\t", "\n"),
       all},
      {"LabVIEW, multiple X columns, decimal commas",
       lvm("Tab", ",", "Multi", "0", "0,001") + lines("", "\t", "\t0,5\t1", "\n", true), all},
      {"LabVIEW, the next segment's header ends the history",
       lvm("Tab", ".", "No", "0", "0.001") + nox + seg2 + nox, lvmno},
      {"LabVIEW, a segment without a header goes on",
       lvm("Tab", ".", "No", "0", "0.001") + nox.substr(0, nox.find("\t0.8")) + "\n" +
           nox.substr(nox.find("\t0.8")),
       lvmno},
      {"LabVIEW, no X columns and no step", lvm("Tab", ".", "No", "0", "0") + nox, ""},
      {"LabVIEW without the end of its header", "LabVIEW Measurement\t\nX_Columns\tNo\n" + nox, ""},
      {"Keysight CSV", "x-axis,1\nsecond,Volt\n" + ms, all},
      {"LeCroy CSV",
       "LECROYWR,1,Waveform\nSegments,1,SegmentSize,8\nSegment,TrigTime,TimeSinceSegment1\n"
       "#1,01-Jan-2024 12:00:00,0\nTime,Ampl\n" +
           ms,
       all},
  };
}

}  // namespace layouts
