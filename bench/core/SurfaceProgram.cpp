/*
 * Builds NC program texts for the benchmarks, the same text for the same count each time: a
 * zig-zag raster over a computed surface, and a pocket contour repeated lap by lap. Both assemble
 * their lines through Append into one string reserved up front, so a program of millions of lines
 * grows without repeated reallocation.
 */
#include "bench/core/SurfaceProgram.h"

#include <cmath>

#include "platform/Numbers.h"

namespace quillet::bench {

namespace {

// The two sine terms add at most 1.5 + 0.4, so Z stays between -4.9 and -1.1.
double Surface(double x, double y) {
  return -3.0 + 1.5 * std::sin(x / 7.0) * std::cos(y / 5.0) + 0.4 * std::sin((x + y) / 3.0);
}

// Every line, the last included, ends in CR LF.
void Append(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

}  // namespace

std::string MakeSurfacingProgram(std::size_t count) {
  long lines = count < 20 ? 20 : static_cast<long>(count);
  const int perRow = 500;             // points per row
  const double dx = 0.25, dy = 0.5;   // raster steps in mm
  std::string out;
  out.reserve(static_cast<std::size_t>(lines) * 30);
  Append(out, "%");
  Append(out, "O2000 (3D SURFACE FINISHING)");
  Append(out, "(BALL MILL D6, ZIG-ZAG RASTER)");
  Append(out, "G90 G17 G21 G40 G49 G80 G94");
  Append(out, "T1 M06");
  Append(out, "G54 G00 X0. Y0. S8000 M03");
  Append(out, "G43 H1 Z10. M08");
  // The body is what remains after the 7 header and 4 trailer lines; e.g. a count of 20 gives 9
  // point lines, no turn-around and 20 lines in all.
  const long body = lines - 7 - 4;
  int row = 0;
  long n = 0;
  bool first = true;
  while (n < body) {
    double y = row * dy;
    bool forward = row % 2 == 0;
    for (int i = 0; i < perRow && n < body; ++i) {
      // Odd rows count k backwards, so X runs from 0 to 124.75 mm and back, row after row.
      int k = forward ? i : perRow - 1 - i;
      double x = k * dx;
      // Only the first point names G01 and the feed; the later points rely on them staying in
      // effect.
      std::string line = first ? "G01 " : "";
      line += "X" + plat::FormatFixed(x, 3) + " Y" + plat::FormatFixed(y, 3) + " Z" + plat::FormatFixed(Surface(x, y), 4);
      if (first) line += " F2500.";
      first = false;
      Append(out, line);
      ++n;
    }
    // Stops before writing a turn-around after the last row.
    if (n >= body) break;
    // Turn-around: half circle to the next row at the row's end height.
    double xEnd = forward ? (perRow - 1) * dx : 0.0;
    double yNext = (row + 1) * dy;
    std::string turn = forward ? "G03 X" : "G02 X";
    turn += plat::FormatFixed(xEnd, 3) + " Y" + plat::FormatFixed(yNext, 3) + " R" + plat::FormatFixed(dy / 2, 3);
    Append(out, turn);
    Append(out, "G01");
    // A turn-around takes two lines: the arc, then a bare G01 that puts the points back into
    // linear moves.
    n += 2;
    ++row;
  }
  Append(out, "G00 Z10.");
  Append(out, "M05 M09");
  Append(out, "M30");
  Append(out, "%");
  return out;
}

std::string MakeContourProgram(std::size_t count) {
  const long lines = count < 20 ? 20 : static_cast<long>(count);
  static const char* const kLap[] = {"X35.", "G03 X40. Y5. I0. J5.", "G01 Y20.", "X5.", "G03 X0. Y15. I0. J-5.",
                                     "G01 Y0.", "X20."};
  std::string out;
  out.reserve(static_cast<std::size_t>(lines) * 16);
  Append(out, "%");
  Append(out, "O2001 (POCKET FINISHING, COMPENSATED LAPS)");
  Append(out, "G90 G17 G21 G40 G49 G80 G94");
  Append(out, "T1 M06");
  Append(out, "G54 G00 X20. Y10. S8000 M03");
  Append(out, "G43 H1 Z10. M08");
  Append(out, "G01 Z0. F500.");
  Append(out, "G41 D1 G01 X20. Y0. F1200.");
  // A lap is 8 lines, its Z line and the 7 of kLap; e.g. 1000 gives 123 laps and 997 lines in all.
  const long laps = (lines - 8 - 5) / 8;
  for (long lap = 1; lap <= laps; ++lap) {
    // Lap n cuts at Z -0.001·n, so lap 1 writes Z-0.001.
    Append(out, "Z" + plat::FormatFixed(-0.001 * static_cast<double>(lap), 3));
    for (const char* line : kLap) Append(out, line);
  }
  Append(out, "G40 G01 X20. Y10.");
  Append(out, "G00 Z10.");
  Append(out, "M05 M09");
  Append(out, "M30");
  Append(out, "%");
  return out;
}

}  // namespace quillet::bench
