// Programs and files that must not bring the host down or lose what a user
// wrote: calls that would repeat or nest without end, allocation failures
// inside an export, missing sub-programs, and "variables.txt" files the
// reader cannot take whole. Programs that could exhaust memory run in a
// child process with a limited address space; the child must end normally.
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/Threads.h"
#include "tests/api/ApiHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScratchFolder.h"

namespace apitest {
namespace {

using quillet::test::ReadBytes;
using quillet::test::ChildEnd;
using quillet::test::ScratchFolder;
using quillet::test::kSanitized;
using quillet::test::WriteBytes;

// The process's address space now, in bytes.
// A "Vm...:" figure of /proc/self/status, in kilobytes.
std::size_t StatusKilobytes(const char* field) {
  std::size_t kb = 0;
  const std::size_t length = std::strlen(field);
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, length) == 0) kb = std::strtoull(line + length, nullptr, 10);
    std::fclose(f);
  }
  return kb;
}

std::size_t AddressSpace() { return plat::AddressSpaceBytes(); }

// Takes up the free space of the heap, so that a limit on the address space
// holds for the allocations that follow: memory freed by earlier tests
// would otherwise be handed out again without any new mapping. The blocks
// are never freed (the process is a child that ends soon).
void TakeUpFreeHeap() {
  ::malloc_trim(0);
  for (std::size_t size : {std::size_t{64} << 10, std::size_t{4} << 10, std::size_t{256}, std::size_t{32}}) {
    for (int tries = 0; tries < 1 << 20; ++tries) {
      const std::size_t before = ::mallinfo2().fordblks;
      if (before < size) break;
      if (!std::malloc(size) || ::mallinfo2().fordblks >= before) break;  // the heap grew instead
    }
  }
}

// Runs `body` in a child process whose address space may grow by at most
// `extraBytes` (no limit in a sanitizer build); the body's text comes back
// through a pipe.
ChildEnd RunLimited(std::size_t extraBytes, const std::function<std::string()>& body) {
  return quillet::test::InChild(body, [extraBytes] {
    if (kSanitized) return;
    TakeUpFreeHeap();
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = AddressSpace() + extraBytes;
    ::setrlimit(RLIMIT_AS, &limit);
  });
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Every message the host got, one a line.
std::string MessageLines() {
  std::string out;
  for (const Message& m : Log().messages) out += Narrow(m.text) + "\n";
  return out;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Robustness : public ApiTest {
 protected:
  ScratchFolder folder;
};

constexpr std::size_t kGiB = std::size_t{1} << 30;

// Repeat counts above the control's 9999 are refused; calls that repeat and
// nest without end, and a modal call of a missing macro on every move of an
// endless loop, end with a message: the process neither aborts nor grows
// past the limit.
TEST_F(Robustness, CallsEndWithAMessageWithinBoundedMemory) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* program;
    const char* message;
    bool runsToTheBudget;  // executes the whole block budget (slow under a sanitizer)
  } cases[] = {
      {"M98 count", {{"O1000.cnc", "M99\n"}}, "M98 P1000 L99999999\n", "Repeat count L99999999 is larger than 9999",
       false},
      {"G65 count", {{"O2000.cnc", "M99\n"}}, "G65 P2000 L99999999 A1\n", "Repeat count L99999999 is larger than 9999",
       false},
      {"M98 self call",
       {{"O1000.cnc", "G91 G01 X1 F100\nM98 P1000 L9999\nM99\n"}},
       "M98 P1000\n",
       "Sub-program O1000: calls nested too deeply",
       false},
      {"G65 self call",
       {{"O1000.cnc", "G91 G01 X1 F100\nG65 P1000 L9999\nM99\n"}},
       "G65 P1000\n",
       "Sub-program O1000: calls nested too deeply",
       false},
      {"G66 missing macro", {}, "G66 P1\nN10 G91 G01 X0.001 F100\nGOTO10\n", "Sub-program O0001 not found", true},
  };
  for (const auto& c : cases) {
    if (kSanitized && c.runsToTheBudget) continue;
    for (const auto& [name, text] : c.files) WriteBytes(folder.File(name), text);
    ChildEnd end = RunLimited(2 * kGiB, [&] {
      ParseIn(folder.Path(), W(c.program));
      return MessageLines();
    });
    EXPECT_TRUE(end.normal) << c.name << ", wait status " << end.status;
    EXPECT_EQ(Count(end.output, c.message), 1u) << c.name << ":\n" << end.output;
    for (const auto& [name, text] : c.files) std::filesystem::remove(folder.File(name));
  }
}

// The largest count runs in full: 9999 steps of X1 end at X9999.
TEST_F(Robustness, TheLargestRepeatCountRunsInFull) {
  WriteBytes(folder.File("O1000.cnc"), "G91 G01 X1 F100\nM99\n");
  for (const char* program : {"M98 P1000 L9999\nG90 G00 Y5\n", "G65 P1000 L9999\nG90 G00 Y5\n"}) {
    Log().Clear();
    PathGroups* paths = ParseIn(folder.Path(), W(program));
    EXPECT_EQ(MessageLines(), "") << program;
    ASSERT_TRUE(paths && paths->size() == 4u) << program;  // the preamble, two lines and the empty last one
    EXPECT_EQ((*paths)[1].size(), 9999u) << program;
    EXPECT_TRUE(Near(End(paths, 1), {9999, 5, 0})) << program;
  }
}

// A missing sub-program file is looked for once per parse, however many
// blocks call it. "O0001.cnc" is a folder here: opening it is how a look-up
// shows (it is then not taken as a program), and each open is counted.
TEST_F(Robustness, AMissingSubProgramIsLookedForOncePerParse) {
  const std::string probe = folder.File("O0001.cnc");
  std::filesystem::create_directory(probe);
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // Closes are watched too: identical events in a row would be merged.
  ASSERT_GE(::inotify_add_watch(watch, probe.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  const char* programs[] = {"G66 P1\nG91 G01 X1 F100\nX1\nX1\nX1\nG67\n", "M98 P1\nM98 P1\nG65 P1\nM98 P1 L5\n"};
  for (const char* program : programs) {
    Log().Clear();
    ParseIn(folder.Path(), W(program));
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    EXPECT_EQ(opens, 1) << program;
    EXPECT_EQ(MessageLines(), "Sub-program O0001 not found\n") << program;
  }
  ::close(watch);
}

// An allocation failure inside a parse ends it with a block message instead
// of leaving the library; afterwards the library parses as before.
TEST_F(Robustness, AnAllocationFailureEndsTheParseAndTheLibraryStaysUsable) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizer";
  std::u16string big;
  for (int i = 0; i < 400000; ++i) big += u"G01 X1 Y1 F100\nG00 X0 Y0\n";
  // The text is made before the limit; the parse then has 16 MB.
  ChildEnd end = RunLimited(16u << 20, [&] {
    std::string out;
    ParseIn(folder.Path(), std::move(big));
    // Building the path may fail as well: no list then, and no exception.
    Code_CutterPath();
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_AS, &limit);
    Log().Clear();
    PathGroups* paths = Code_CutterPath();
    out += MessageLines();
    paths = ParseIn(folder.Path(), u"G00 X1 Y2 Z3\nG01 X4 F100\n");
    if (paths && paths->size() == 4u && (*paths)[2].size() == 1u && (*paths)[2][0]->PointCount() == 2) {
      const CPoint3d p = (*paths)[2][0]->Point(1);
      if (p.x == 4 && p.y == 2 && p.z == 3) out += "parsed again\n";
    }
    return out;
  });
  EXPECT_TRUE(end.normal) << "wait status " << end.status;
  // The parse ran out of memory at a block; the path built under the limit
  // may run out before it, at an earlier block, which then keeps saying so.
  EXPECT_TRUE(end.output == "Not enough memory for this program: parsing stopped at this block\nparsed again\n" ||
              end.output == "Not enough memory for this program: the tool path stops at this block\nparsed again\n")
      << end.output;
}

// A path build that runs out of memory delivers the lists up to the block
// where it ran out, which says so; the simulation ends at the same block.
TEST_F(Robustness, APathBuildOutOfMemoryKeepsThePathUpToItsBlock) {
  if (kSanitized) GTEST_SKIP() << "no address-space limit under the sanitizer";
  std::u16string big = u"G00 X0 Y0 Z0\nG91 G01 F100\n";
  for (int i = 0; i < 400000; ++i) big += u"X1\nY1\n";
  ChildEnd end = RunLimited(std::size_t{1} << 40, [&] {
    ParseOnly(big);  // in full: the limits come after the parse
    TakeUpFreeHeap();
    // The allocator falls back on the reserved room of other threads' arenas,
    // which the address space already holds: the data limit bounds that too.
    rlimit space{}, data{};
    ::getrlimit(RLIMIT_AS, &space);
    ::getrlimit(RLIMIT_DATA, &data);
    const rlimit spaceBefore = space, dataBefore = data;
    space.rlim_cur = AddressSpace() + (4u << 20);
    data.rlim_cur = StatusKilobytes("VmData:") * 1024 + (4u << 20);
    ::setrlimit(RLIMIT_AS, &space);
    ::setrlimit(RLIMIT_DATA, &data);
    PathGroups* paths = Code_CutterPath();
    ::setrlimit(RLIMIT_DATA, &dataBefore);
    ::setrlimit(RLIMIT_AS, &spaceBefore);
    std::string out = MessageLines();
    if (!paths || paths->size() < 100 || paths->size() > 800000)
      return out + "lists: " + std::to_string(paths ? paths->size() : 0) + "\n";
    // The last list ends at the lines run before it: X and Y alternate.
    const std::size_t lists = paths->size();
    const CPathList& last = (*paths)[lists - 1];
    if (last.size() != 1) return out + "last list: not one polyline\n";
    const CPoint3d end = last[0]->Point(last[0]->PointCount() - 1);
    const std::vector<Record> moves = Motions(Simulate());
    if (moves.empty() || !Near(moves.back().position, end)) return out + "simulation: not where the path ends\n";
    return out + (end.x + end.y == static_cast<double>(lists - 3) ? "ends at its block\n" : "ends elsewhere\n");
  });
  EXPECT_TRUE(end.normal) << "wait status " << end.status;
  EXPECT_EQ(end.output, "Not enough memory for this program: the tool path stops at this block\nends at its block\n");
}

// "variables.txt" files that are not exactly what the library writes: every
// row is read (a zero byte does not end the table, a UTF-16 copy is read
// through its units), and a change to a cell leaves the file as it was and
// is told: Code_SwitchData answers 1 and a message names the file, as
// Code_Uninitialize does. A plain file is written back with the change,
// without a word.
TEST_F(Robustness, AVariablesFileNotReadWholeIsNeverWrittenOver) {
  std::string plain;
  for (int i = 0; i < 100; ++i) plain += std::to_string(i) + " 2\r\n";
  auto utf16 = [&](bool big, bool mark) {
    std::string out = mark ? (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
    for (char c : plain) out += big ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  std::string withZero = plain;
  withZero.insert(withZero.find("40 2\r\n") + 4, 1, '\0');
  std::string unreadable = plain;
  unreadable.replace(unreadable.find("\r\n60 2\r\n") + 2, 4, "6#0 2");
  const struct {
    const char* name;
    std::string bytes;
    bool writable;
  } cases[] = {{"plain", plain, true},
               {"zero byte after row 40", withZero, false},
               {"unreadable row 60", unreadable, false},
               {"UTF-16LE with mark", utf16(false, true), false},
               {"UTF-16LE without mark", utf16(false, false), false},
               {"UTF-16BE with mark", utf16(true, true), false}};
  for (const auto& c : cases) {
    WriteBytes(TablePath("variables.txt"), c.bytes);
    ASSERT_EQ(SwitchData(dataRoot), 0);
    unsigned kind = 3;
    int rows = 0, cols = 0;
    Code_GetDataCount(&kind, &rows, &cols);
    EXPECT_EQ(rows, 100) << c.name;
    EXPECT_EQ(Cell(3, 41, 0), 41.0) << c.name;
    EXPECT_EQ(Cell(3, 99, 0), 99.0) << c.name;
    for (bool uninitialize : {false, true}) {
      SetCell(3, 50, 0, uninitialize ? 43.5 : 42.5);
      Log().Clear();
      // Stores the tables.
      if (uninitialize) {
        Code_Uninitialize();
      } else {
        EXPECT_EQ(SwitchData(dataRoot), c.writable ? 0 : 1) << c.name;
      }
      const std::string after = ReadBytes(TablePath("variables.txt"));
      if (c.writable) {
        EXPECT_NE(after.find(uninitialize ? "\r\n43.5 2\r\n" : "\r\n42.5 2\r\n"), std::string::npos) << c.name;
        EXPECT_EQ(Count(after, "\r\n"), 100u) << c.name;
        EXPECT_TRUE(Log().messages.empty()) << c.name;
      } else {
        EXPECT_EQ(after, c.bytes) << c.name;
        ASSERT_EQ(Log().messages.size(), 1u) << c.name;
        const Message& m = Log().messages[0];
        EXPECT_EQ(m.program, u"variables.txt") << c.name;
        EXPECT_EQ(std::tuple(m.line, m.sequence), std::tuple(0, 0)) << c.name;
        EXPECT_NE(m.text.find(plat::Utf8ToWide(TablePath("variables.txt"))), std::u16string::npos) << c.name;
        EXPECT_NE(m.text.find(u"not saved"), std::u16string::npos) << c.name;
      }
      if (uninitialize) StartLibrary();
    }
  }
}

// A changed tool offset table that is not written is told with the cause,
// and its file stays as it was: a file that exists but cannot be read (a
// folder in its place), one longer than the table (its rows up to the
// table's end are read), and one the user may not write.
TEST_F(Robustness, AnOffsetTableNotWrittenIsToldWithTheCause) {
  namespace fs = std::filesystem;
  const std::string path = TablePath("offset.dat");
  std::string longer(402 * 4 * 8, '\0');
  const double last = 9.5;  // row 400, column 3
  std::memcpy(longer.data() + (400 * 4 + 3) * 8, &last, 8);
  const struct {
    const char* name;
    std::function<void()> make;
    bool ordinaryUser;
    const char16_t* cause;
  } cases[] = {
      {"a folder", [&] { fs::remove(path), fs::create_directory(path); }, false, u"is a folder"},
      {"402 rows", [&] { fs::remove_all(path), WriteBytes(path, longer); }, false, u"holds more than the table's 401 rows"},
      {"read-only",
       [&] {
         WriteBytes(path, std::string(401 * 4 * 8, '\0'));
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true, u"Permission denied"},
  };
  for (const auto& c : cases) {
    c.make();
    const std::string before = fs::is_directory(path) ? "" : ReadBytes(path);
    auto storeChange = [&](std::string* problem) {
      if (SwitchData(dataRoot) != 0) *problem += "not read; ";
      if (c.name == std::string("402 rows") && Cell(0, 400, 3) != last) *problem += "row 400 not read; ";
      SetCell(0, 1, 0, 2.5);
      Log().Clear();
      if (SwitchData(dataRoot) != 1) *problem += "the switch did not answer 1; ";
      const bool told = Log().messages.size() == 1 && Log().messages[0].program == u"offset.dat" &&
                        Log().messages[0].text.find(plat::Utf8ToWide(path)) != std::u16string::npos &&
                        Log().messages[0].text.find(c.cause) != std::u16string::npos;
      if (!told) *problem += "not told with its cause; ";
      return problem->empty();
    };
    std::string problem;
    if (c.ordinaryUser) {
      for (const std::string& folder : {dataRoot, dataRoot + "/fanuc"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
      quillet::test::RunAsOrdinaryUser(storeChange, &problem);
      fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    } else {
      storeChange(&problem);
    }
    EXPECT_EQ(problem, "") << c.name;
    EXPECT_TRUE(fs::is_directory(path) ? before.empty() : ReadBytes(path) == before) << c.name;
  }
}

// Only regular files are read, each within the memory bound: a pipe, a
// link to /dev/zero, a folder, an empty file or a file beyond the bound in
// each role gives a message that names it, never a wait or a read without
// end. Each row runs in a child that an alarm ends, so that a row that
// waits fails instead of holding up the run.
TEST_F(Robustness, FilesThatAreNoProgramTextAreToldNotReadWithoutEnd) {
  enum Role { kProgram, kSubProgram, kRule, kTable };
  enum Kind { kPipe, kZeroLink, kFolder, kEmpty, kHuge };
  const struct {
    Role role;
    Kind kind;
    const char* reason;  // after the path
  } rows[] = {
      {kProgram, kPipe, " is not a regular file"},     {kProgram, kZeroLink, " is not a regular file"},
      {kProgram, kFolder, " is a folder"},             {kProgram, kHuge, " is larger than 1680 MB"},
      {kSubProgram, kPipe, " is not a regular file"},  {kSubProgram, kZeroLink, " is not a regular file"},
      {kSubProgram, kEmpty, " is empty"},              {kRule, kPipe, " is not a regular file"},
      {kRule, kZeroLink, " is not a regular file"},    {kTable, kPipe, ""},
      {kTable, kZeroLink, ""},
  };
  for (const auto& row : rows) {
    const std::string where = "role " + std::to_string(row.role) + ", kind " + std::to_string(row.kind);
    const std::string path = row.role == kTable      ? TablePath("offset.dat")
                             : row.role == kRule     ? folder.File("fanuc.cmt")
                             : row.role == kProgram  ? folder.File("O2000.nc")
                                                     : folder.File("O1000.cnc");
    std::filesystem::remove(path);
    if (row.kind == kPipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << where;
    }
    if (row.kind == kZeroLink) std::filesystem::create_symlink("/dev/zero", path);
    if (row.kind == kFolder) std::filesystem::create_directory(path);
    if (row.kind == kEmpty) WriteBytes(path, "");
    if (row.kind == kHuge) {
      WriteBytes(path, "G00 X1\n");
      std::filesystem::resize_file(path, std::size_t{2} << 30);  // sparse: it takes no room on the disk
    }
    ChildEnd end = quillet::test::InChild(
        [&] {
          Log().Clear();
          double x = 0, y = 0, z = 0;
          if (row.role == kProgram) {
            std::u16string file = W(path);
            Code_Parsing(file.data(), &x, &y, &z);
            Code_CutterPath();
          } else if (row.role == kSubProgram) {
            ParseIn(folder.Path(), u"G00 X1\nM98 P1000\nG00 X2\n");
          } else if (row.role == kRule) {
            std::u16string main = W(path), macro = u"coderule\\fanuc_macro.cmt";
            Code_SwitchRule(main.data(), macro.data());
            Log().messages.push_back({u"", 0, 0, Log().alerts.empty() ? u"" : Log().alerts[0]});
            if (!ParseIn(folder.Path(), u"G01 X1 F100\n")) return std::string("no rules left\n");
          } else {
            if (SwitchData(dataRoot) != 0) return std::string("first switch failed\n");
            SetCell(0, 1, 0, 2.5);
            Log().Clear();
            SwitchData(dataRoot);
          }
          return MessageLines();
        },
        [] { ::alarm(kSanitized ? 60 : 20); });
    EXPECT_TRUE(end.normal) << where << ": wait status " << end.status;
    const std::string expected = row.role == kRule  ? "Code rules not loaded: " + path + row.reason +
                                                         "\nThe code rules in use stay.\n"
                                 : row.role == kTable ? "The changed values of this table were not saved: the file " +
                                                         path
                                 : row.role == kProgram ? "The program was not read: " + path + row.reason + "\n"
                                                       : "Sub-program O1000: " + path + row.reason + "\n";
    // (A table's message goes on with the reason the table gives.)
    EXPECT_EQ(row.role == kTable ? end.output.substr(0, expected.size()) : end.output, expected) << where;
    if (row.kind == kFolder) std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace apitest
