// SPDX-License-Identifier: MIT
// One history in the layouts that spreadsheets, loggers and measurement
// programs export, each beside the same numbers blank-separated, one pair
// a line: the run on either must give the same bytes. Shared by the native
// end-to-end tests and the cross-target runs.
#pragma once
#include <string>
#include <vector>

namespace layouts {

// Eight records: times, then amplitudes as their writers print them.
inline const char* const times[] = {"0.000", "0.001", "0.002", "0.003",
                                    "0.004", "0.005", "0.006", "0.007"};
inline const char* const amps[] = {"0.309", "-1.25", "2.5e-1", "0.8",
                                   "-0.3",  "1",     "0.125",  "-7.5E-1"};

// The numbers with a decimal comma in place of the point.
inline std::string comma(const std::string& s) {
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
  for (int k = from; k < to; ++k)
    s += lead + (dc ? comma(times[k]) : times[k]) + mid + (dc ? comma(amps[k]) : amps[k]) + tail +
         eol;
  return s;
}

inline std::string blank(int from = 0, int to = 8) {
  return lines("", " ", "", "\n", false, from, to);
}

struct row {
  const char* name;
  std::string text;
  std::string same;  // the same numbers blank-separated
};

inline std::vector<row> rows() {
  const std::string all = blank();
  return {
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
}

}  // namespace layouts
