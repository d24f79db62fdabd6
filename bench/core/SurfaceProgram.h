// A CAM-like 3D surfacing program: a zig-zag raster over a wavy surface, one
// G01 X Y Z line per point (X and Y with 3 decimals, Z with 4), with G02/G03
// half-circle turn-arounds at the row ends. Deterministic: the same line
// count always gives the same text. Used by the benchmarks.
#pragma once
#include <cstddef>
#include <string>

namespace quillet::bench {

// The program text with `lines` lines (at least 20), CR LF line ends.
std::string MakeSurfacingProgram(std::size_t lines);

// A compensated contour of about `lines` lines (at least 20), CR LF line
// ends: laps of a 40 x 20 pocket under G41 D1, each a step of 0.001 deeper,
// with two square corners and two R5 corners written with I and J to 3
// decimals, as a CAM post writes a finishing pass.
std::string MakeContourProgram(std::size_t lines);

}  // namespace quillet::bench
