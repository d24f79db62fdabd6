// Where a run ends: at the first block that reports an error, whether it
// stands in the program or in a program it calls. The drawn path and the
// simulated commands end at the same place, and nothing after it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ApiHarness.h"
#include "tests/support/ScratchFolder.h"

namespace apitest {
namespace {

using quillet::test::ScratchFolder;
using quillet::test::WriteBytes;

// The last point of the drawn path; NaN when nothing is drawn.
CPoint3d LastDrawn(const PathGroups* paths) {
  CPoint3d last{NAN, NAN, NAN};
  for (const CPathList& l : *paths)
    for (const CPathPolyline* p : l)
      if (p->PointCount() > 0) last = p->Point(p->PointCount() - 1);
  return last;
}

class RunEnd : public ApiTest {
 protected:
  // Parses `program` beside its sub-program `files`: it gives `message`
  // alone, and the drawn path and the last simulated move end at `last`.
  // Returns the simulated moves.
  std::vector<Record> ExpectRun(const std::map<std::string, std::string>& files, std::u16string_view program,
                                const char* message, const CPoint3d& last) {
    for (const auto& [name, text] : files) WriteBytes(folder.File(name), text);
    Log().Clear();
    PathGroups* paths = ParseIn(folder.Path(), std::u16string(program));
    std::vector<Record> moves;
    if (paths) {
      EXPECT_EQ(Log().messages.size(), 1u);
      if (!Log().messages.empty()) {
        EXPECT_EQ(Log().messages[0].text, W(message));
      }
      EXPECT_TRUE(Near(LastDrawn(paths), last));
      moves = Motions(Simulate());
      EXPECT_FALSE(moves.empty());
      if (!moves.empty()) {
        EXPECT_TRUE(Near(moves.back().position, last));
      }
    } else {
      ADD_FAILURE() << "no path";
    }
    for (const auto& [name, text] : files) std::filesystem::remove(folder.File(name));
    return moves;
  }
  ScratchFolder folder;
};

#define FORMAT_ERROR " : number format error (a sign only at the start, one decimal point)"

// Each program runs to the block with the error and no further: the path
// and the last simulated move end where the moves before it leave the tool.
TEST_F(RunEnd, TheFirstErrorEndsThePathAndTheSimulationAlike) {
  const std::string refusal =
      "In scaling ,mirroring,rotating mode,G codes related to reference position return(G27,G28,G29,G30,etc.)" +
      std::string(9, '\t') + " and those changing the coordinate system(G52 to G59,G92,etc.)must not be specified.";
  const char* kModeRefusal = refusal.c_str();
  const char* kCheckFailed =
      "Zero return check (G27) error: the axes it names do not end at the reference position";
  const std::string sub = "G01 X10 F100\n#1=1/0\nG01 X20\nM99\n";
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    const char* program;
    const char* message;
    CPoint3d last;
  } cases[] = {
      // A division by zero in a sub-program: neither its X20 nor the
      // caller's X50 runs.
      {"M98", {{"O1000.nc", sub}}, "G00 X0 Y0 Z0\nM98 P1000\nG00 X50\n", "error : division by zero", {10, 0, 0}},
      {"G65", {{"O1000.nc", sub}}, "G00 X0 Y0 Z0\nG65 P1000\nG00 X50\n", "error : division by zero", {10, 0, 0}},
      // The macro that G66 calls after the move to X5 alarms: X50 does not run.
      {"G66",
       {{"O1001.nc", "#1=SQRT[-4]\nM99\n"}},
       "G66 P1001\nG00 X5 Y0 Z0\nG00 X50\n",
       "error : SQRT[-4] : argument out of range",
       {5, 0, 0}},
      // The second of three repetitions alarms after its move.
      {"M98 L3",
       {{"O1002.nc", "G91 G01 X10 F100\n#1=#1+1\nIF [#1 EQ 2] THEN #2=1/0\nG90\nM99\n"}},
       "G00 X0 Y0 Z0\nM98 P1002 L3\nG90 G00 X50\n",
       "error : division by zero",
       {20, 0, 0}},
      // An arc that cannot exist (R 5 for a chord of 30) is not run as a
      // move to its end point.
      {"arc", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nG02 X40 Y0 R5\nG01 Y10\n",
       "Arc cannot exist: radius R is too small for the distance from start to end point", {10, 0, 0}},
      {"GOTO", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nGOTO 99\nG01 X20\nN98 X30\n",
       "Syntax error : Sequence number N99 not found", {10, 0, 0}},
      {"missing sub-program", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nM98 P4321\nG01 X20\n",
       "Sub-program O4321 not found", {10, 0, 0}},
      {"refused line", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nGOSUB 5\nG01 X20\n",
       "Syntax error : GOSUB : identifier not found", {10, 0, 0}},
      // Returns under rotation, scaling or mirror, and in canned-cycle mode.
      {"G28 under G68", {}, "G00 X0 Y0 Z10\nG01 X10 F100\nG68 X0 Y0 R30\nG91 G28 Z0\nG90 G01 X20\n", kModeRefusal,
       {10, 0, 10}},
      {"G29 under G51", {}, "G00 X0 Y0 Z10\nG01 X10 F100\nG51 X0 Y0 P2000\nG29 X5\n", kModeRefusal, {10, 0, 10}},
      {"G27 under G68 in G18", {}, "G18 G00 X0 Y0 Z10\nG01 X10 F100\nG68 X0 Z0 R30\nG27 X0\n", kModeRefusal,
       {10, 0, 10}},
      {"G30 under G51.1 in a sub-program", {{"O1004.nc", "G51.1 X0\nG30 Z0\nM99\n"}},
       "G00 X0 Y0 Z10\nG01 X10 F100\nM98 P1004\nG01 X20\n", kModeRefusal, {10, 0, 10}},
      // The hole at X5 is drilled (R-6, bottom -12, back to R); the return is refused.
      {"G28 in a canned cycle", {}, "G00 X0 Y0 Z10\nG99 G81 X5 Z-12 R-6 F100\nG91 G28 Z0\nG90 X10\n",
       "G28 : G27 to G30 cannot be specified in canned cycle mode (cancel the cycle with G80)", {5, 0, -6}},
      {"G30 in a canned cycle, in a sub-program", {{"O1005.nc", "G91 G30 Z0\nM99\n"}},
       "G00 X0 Y0 Z10\nG99 G81 X5 Z-12 R-6 F100\nM98 P1005\nG90 X10\n",
       "G30 : G27 to G30 cannot be specified in canned cycle mode (cancel the cycle with G80)", {5, 0, -6}},
      {"G28 in a canned cycle in G18", {}, "G18 G00 X0 Y10 Z0\nG99 G81 X5 Z0 Y-12 R-6 F100\nG91 G28 Y0\n",
       "G28 : G27 to G30 cannot be specified in canned cycle mode (cancel the cycle with G80)", {5, -6, 0}},
      // G27 checks that the axes it names end at the reference point.
      {"G27 away from the reference point", {}, "G00 X0 Y0 Z10\nG01 X10 F100\nG27 X5 Y0\nG01 X20\n", kCheckFailed,
       {10, 0, 10}},
      {"G91 G27 in a sub-program", {{"O1006.nc", "G91 G27 X-5\nM99\n"}},
       "G00 X0 Y0 Z10\nG01 X10 F100\nM98 P1006\nG90 G01 X20\n", kCheckFailed, {10, 0, 10}},
      // A number with a second sign or decimal point: the format error.
      {"X1.2.3", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nG01 X1.2.3\nG01 X20\n", "error : X1.2.3" FORMAT_ERROR, {10, 0, 0}},
      {"Y--5", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nY--5\nG01 X20\n", "error : Y--5" FORMAT_ERROR, {10, 0, 0}},
      {"X5-3", {}, "G00 X0 Y0 Z0\nG01 X10 F100\nG01 X5-3\nG01 X20\n", "error : X5-3" FORMAT_ERROR, {10, 0, 0}},
      {"Z2+3 in G18", {}, "G18 G00 X0 Y0 Z0\nG01 X10 F100\nG01 Z2+3\nG01 X20\n", "error : Z2+3" FORMAT_ERROR,
       {10, 0, 0}},
      {"Y7/2 in a sub-program", {{"O1007.nc", "G01 Y7/2\nM99\n"}}, "G00 X0 Y0 Z0\nG01 X10 F100\nM98 P1007\nX20\n",
       "error : Y7/2" FORMAT_ERROR, {10, 0, 0}},
      // A groove 4 wide and 6 deep, cut three times by M98 L3 with a cutter
      // of radius 5 on the left: the offset of the first floor (y = -1)
      // would run back from x = 35 to 29. The path ends before the first
      // wall, after the offset of X30 meets the wall's (x = 35); the later
      // repetitions neither draw nor run.
      {"interference in the first of three repetitions",
       {{"O1008.nc", "G91 G01 X30 F100\nY-6\nX4\nY6\nX26\nG90\nM99\n"}},
       "G10 L12 P1 R5\nG10 L13 P1 R0\nG00 X0 Y20 Z0\nG41 G01 X0 Y0 D1 F100\nM98 P1008 L3\nG40 G01 X200 Y20\n",
       "Cutter compensation: interference; the cutter is too large for the element after this block (its offset runs "
       "against it)",
       {35, 5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Record& r : ExpectRun(c.files, W(c.program), c.message, c.last))
      EXPECT_LE(r.position.x, c.last.x + 1e-9);
  }
}

// A notice tells what a block was read as (a zero byte as a blank, a hole
// of too many pecks fed in one move, axes that are not drawn) or that it is
// not run (an unknown code): the program runs on to its end.
TEST_F(RunEnd, ANoticeDoesNotEndTheRun) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    std::u16string program;
    const char* message;
    CPoint3d last;
  } cases[] = {
      {"zero byte", {}, u"G00 X0 Y0 Z0\nG01 X10\xDC00 Y5 F100\nG01 X20\n",
       "The line holds a zero byte (NUL), read as a blank", {20, 5, 0}},
      // 5 / 0.0001 pecks: the hole is fed in one move and the cycle ends at
      // R (G99), then the caller's X50 runs.
      {"pecks in a sub-program",
       {{"O1003.nc", "G99 G83 X5 Y0 Z-5 R0 Q0.0001 F100\nG80\nM99\n"}},
       u"G00 X0 Y0 Z10\nM98 P1003\nG00 X50\n",
       "Q value is too small for the depth: more than 10000 pecks for one hole, the hole is fed in one move",
       {50, 0, 0}},
      // A loop over such a line says so once.
      {"pecks in a loop", {},
       u"G00 X0 Y0 Z10\n#1=0\nWHILE [#1 LT 3] DO1\nG99 G83 X[#1*10] Y0 Z-5 R0 Q0.0001 F100\n#1=#1+1\nEND1\n"
       u"G80 G00 X50\n",
       "Q value is too small for the depth: more than 10000 pecks for one hole, the hole is fed in one move",
       {50, 0, 0}},
      {"zero byte in a loop", {}, u"G00 X0 Y0 Z0\n#1=0\nWHILE [#1 LT 3] DO1\nG91 G01 X1\xDC00 F100\n#1=#1+1\nEND1\n",
       "The line holds a zero byte (NUL), read as a blank", {3, 0, 0}},
      // A block with a code the rules do not know is not run; G22 takes its
      // words as limits and says nothing.
      {"unknown code", {}, u"G00 X0 Y0 Z0\nG22 X300. Y300. Z300. I200. J200. K200.\nG500 X7\nG01 X20 F100\n",
       "G500 : unknown G code, the block is not run", {20, 0, 0}},
      {"unknown code in a sub-program under G16", {{"O1004.nc", "G92.1 X0 Y0 Z0\nM99\n"}},
       u"G00 X0 Y0 Z10\nG16\nM98 P1004\nG15 G00 X50\n", "G92.1 : unknown G code, the block is not run",
       {50, 0, 10}},
      {"G54.1", {}, u"G00 X0 Y0 Z0\nG54.1 P1 X5\nG01 X20 F100\n",
       "G54.1 : additional work coordinate systems are not supported, the block is not run", {20, 0, 0}},
      {"G54.1 from a variable", {}, u"G00 X0 Y0 Z0\n#1=54.1\nG#1 P1 X5\nG01 X20 F100\n",
       "G54.1 : additional work coordinate systems are not supported, the block is not run", {20, 0, 0}},
      // One notice for all the words of the axes that are not drawn.
      {"A, B, C, U, V and W words", {{"O1005.nc", "G01 Y4 C30\nM99\n"}},
       u"G00 X0 Y0 Z0\nG01 X10 A90 F100\nB45 W2\nM98 P1005\nG01 X20 U1 V1\n",
       "The program has words of the axes A, B, C, U, V or W: these axes are not drawn", {20, 4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRun(c.files, c.program, c.message, c.last);
  }
}

// A WHILE body runs again and again: only the lines outside it say they
// are done (the WHILE line the first time, the line after its END).
TEST_F(RunEnd, NoLineDoneInsideAWhileBody) {
  for (const auto& [program, done] : {
           std::pair{u"#1=0\nWHILE [#1 LT 3] DO1\n#1=#1+1\nEND1\nG00 X1\n", std::vector<std::uintptr_t>{0, 1, 4, 5}},
           std::pair{u"#1=0\nWHILE [#1 LT 2] DO1\n#2=0\nWHILE [#2 LT 2] DO2\n#2=#2+1\nEND2\n#1=#1+1\nEND1\nX1",
                     std::vector<std::uintptr_t>{0, 1, 8}},
           // A false WHILE runs no body: the line after its END follows.
           std::pair{u"#1=5\nWHILE [#1 LT 3] DO1\n#1=#1+1\nEND1\nX1", std::vector<std::uintptr_t>{0, 1, 4}},
       }) {
    Log().Clear();
    ASSERT_NE(Parse(program), nullptr);
    std::vector<std::uintptr_t> seen;
    for (const WindowMessage& m : Log().window)
      if (m.message == WM_CODE_LINEDONE) seen.push_back(m.wParam);
    EXPECT_EQ(seen, done);
  }
}

}  // namespace
}  // namespace apitest
