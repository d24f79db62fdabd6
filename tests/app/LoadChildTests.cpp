// The main window in a child process (ravik_load_child): opening a file that
// cannot be read, as an ordinary user, and loads that run out of a real
// address-space limit. What the child shows after each open is compared with
// what it showed before: never a half-loaded program, never a file saved
// over that it did not read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/core/SurfaceProgram.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/OrdinaryUser.h"

namespace fs = std::filesystem;

namespace {

// What the child printed after one open (or after a save, `opened` "saved",
// or as it closes, "closing").
struct Shown {
  std::string opened;
  std::vector<std::string> questions, messages, rows;
  std::map<std::string, std::string> fields;  // path, title, text, leftout, view, commands, vertices, peak
  std::string operator[](const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? "<none>" : it->second;
  }
  long Number(const std::string& key) const { return std::atol((*this)[key].c_str()); }
};

struct ChildRun {
  int status = 0;
  std::string out;
  std::vector<Shown> shown;
};

// Runs the child on a copy of the executable's folder with `args` and the
// environment settings `env` ("NAME=value") besides this process's; a child
// that has not ended after `seconds` is ended by an alarm.
ChildRun RunLoadChild(const std::vector<std::string>& args, unsigned seconds = 120,
                      const std::vector<std::string>& env = {}) {
  ChildRun r;
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  const std::string exeDir = plat::ExeDir();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv{const_cast<char*>(LOAD_CHILD), const_cast<char*>(exeDir.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    alarm(seconds);  // kept across exec: a hung child ends
    execv(LOAD_CHILD, argv.data());
    _exit(92);
  }
  close(pipefd[1]);
  char buf[4096];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof(buf))) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  waitpid(pid, &r.status, 0);
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "open" || key == "saved" || key == "closing") {
      r.shown.push_back(Shown{key == "open" ? value : key, {}, {}, {}, {}});
    } else if (r.shown.empty()) {
      continue;
    } else if (key == "question") {
      r.shown.back().questions.push_back(value);
    } else if (key == "message") {
      r.shown.back().messages.push_back(value);
    } else if (key == "row") {
      r.shown.back().rows.push_back(value);
    } else {
      r.shown.back().fields[key] = value;
    }
  }
  return r;
}

bool EndedWell(const ChildRun& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LoadChild : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ravik_child_files_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, static_cast<fs::perms>(0755));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// A file the viewer cannot read is reported by name and reason; the program
// shown before (or none), its path and the title stay, and a save that
// follows never writes over the file that was not read.
TEST_F(LoadChild, AFileThatCannotBeReadIsReportedAndNeverSavedOver) {
  enum Kind { kFile, kFolder, kPipe, kZeroLink };
  struct Case {
    const char* name;
    bool asUser;        // opened by an ordinary user
    Kind kind;          // what the name is
    mode_t mode;        // of the file
    bool openedBefore;  // a readable program is shown first
    const char* reason;
  };
  const Case cases[] = {
      {"write-only file", true, kFile, 0200, true, "Permission denied"},
      {"write-only file, nothing shown before", true, kFile, 0200, false, "Permission denied"},
      {"folder named like a program", false, kFolder, 0755, true, "it is a folder"},
      // Never waited for, never read without end.
      {"pipe", false, kPipe, 0644, true, "it is not a regular file"},
      {"link to /dev/zero", false, kZeroLink, 0644, true, "it is not a regular file"},
  };
  const std::string readable = "O1\r\nG01 X1. Y2.\r\nM30\r\n";
  const std::string secret = "O2\nG00 X5.\nM30\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shown = dir / "shown.nc", closed = dir / "closed.nc";
    fs::remove_all(closed);
    std::ofstream(shown, std::ios::binary) << readable;
    if (c.kind == kFolder) {
      fs::create_directories(closed);
    } else if (c.kind == kPipe) {
      ASSERT_EQ(::mkfifo(closed.c_str(), c.mode), 0);
    } else if (c.kind == kZeroLink) {
      fs::create_symlink("/dev/zero", closed);
    } else {
      std::ofstream(closed, std::ios::binary) << secret;
      fs::permissions(closed, static_cast<fs::perms>(c.mode));
    }
    if (::geteuid() == 0) {  // the files and their folder belong to the user who opens them (a link itself)
      for (const fs::path& p : {dir, shown, closed})
        ASSERT_EQ(::lchown(p.c_str(), quillet::test::kOrdinaryUser, quillet::test::kOrdinaryUser), 0);
    }
    std::vector<std::string> args;
    if (c.asUser) args.push_back("--user");
    if (c.openedBefore) args.push_back(shown.string());
    args.insert(args.end(), {closed.string(), "--save"});
    const ChildRun r = RunLoadChild(args);
    ASSERT_TRUE(EndedWell(r)) << "status " << r.status << "\n" << r.out;
    ASSERT_EQ(r.shown.size(), c.openedBefore ? 4u : 3u) << r.out;
    const Shown& before = c.openedBefore ? r.shown[0] : Shown{};
    const Shown& after = r.shown[c.openedBefore ? 1 : 0];
    if (c.openedBefore) {
      EXPECT_EQ(before["path"], shown.string());
      EXPECT_EQ(before.Number("text"), static_cast<long>(readable.size() - 3)) << "the lines end with LF in the editor";
    }
    EXPECT_EQ(after.messages.size(), 1u) << r.out;
    const std::string message = after.messages.empty() ? "" : after.messages[0];
    EXPECT_NE(message.find(closed.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(after["path"], c.openedBefore ? shown.string() : "");
    EXPECT_EQ(after["title"], c.openedBefore ? before["title"] : "Ravik G code viewer");
    EXPECT_EQ(after["text"], c.openedBefore ? before["text"] : "0");
    EXPECT_EQ(after["commands"], c.openedBefore ? before["commands"] : "0");
    EXPECT_EQ(after["vertices"], c.openedBefore ? before["vertices"] : "0");
    // The save goes to the program shown (or asks for a name, and none is
    // chosen): both files keep their bytes.
    EXPECT_TRUE(r.shown[r.shown.size() - 2].messages.empty()) << r.out;
    EXPECT_EQ(ReadAll(shown), readable);
    if (c.kind == kFile) {
      EXPECT_EQ(ReadAll(closed), secret);
    }
    EXPECT_EQ(fs::is_directory(closed), c.kind == kFolder);
    EXPECT_EQ(fs::is_fifo(closed), c.kind == kPipe);
  }
}

// Without OpenGL (a display without GLX or EGL) the viewer starts and runs
// with no 3D view: a program opens, its text and its commands show, and
// nothing is drawn.
TEST_F(LoadChild, WithoutOpenGLTheViewerRunsWithNoView) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  const fs::path small = dir / "small.nc";
  fs::copy_file(plat::ExePath("samples/contour_arcs.nc"), small);
  const ChildRun r = RunLoadChild({small.string()}, 120, {"QT_QPA_PLATFORM=xcb", "QT_XCB_GL_INTEGRATION=none"});
  ASSERT_TRUE(EndedWell(r)) << "status " << r.status << "\n" << r.out;
  ASSERT_EQ(r.shown.size(), 2u) << r.out;
  const Shown& opened = r.shown[0];
  EXPECT_TRUE(opened.messages.empty()) << r.out;
  EXPECT_EQ(opened["path"], small.string());
  EXPECT_EQ(opened["view"], "0");
  EXPECT_GT(opened.Number("text"), 1000);
  EXPECT_GT(opened.Number("commands"), 100);
  EXPECT_EQ(opened["vertices"], "0");
}

// Under a real address-space limit a load that needs more than the limit
// leaves room ends one of two ways, each told by one message. Either the
// memory ran out on its way (reading the file, parsing, the tool path): the
// previous program stays shown. Or the load completed and only the editor's
// document of its text could not be made: the new program is drawn with its
// commands, and the editor keeps its text without showing it. Never an empty
// viewer. The next, small program loads in full. The question before the
// load comes too: the size needed is known.
TEST_F(LoadChild, ALoadBeyondTheAddressSpaceLimitEndsWithAMessageAndTheNextLoadWorks) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's allocator ends the process when an allocation fails";
#endif
  const fs::path big = dir / "big.nc", small = dir / "small.nc";
  long bigText = 0;
  {
    const std::string text = quillet::bench::MakeSurfacingProgram(400000);
    bigText = static_cast<long>(text.size() - std::count(text.begin(), text.end(), '\r'));  // the editor's lines end with LF
    ASSERT_TRUE(plat::WriteFileAtomic(big.string(), text));
  }
  fs::copy_file(plat::ExePath("samples/contour_arcs.nc"), small);
  // Megabytes of address space left to the loads beyond what the window
  // took when it had shown the small program once: too little to parse the
  // program, and enough to draw it but not to lay out its text.
  const struct {
    const char* budget;
    bool completes;
  } budgets[] = {{"20", false}, {"120", true}, {"220", true}};
  for (const auto& b : budgets) {
    SCOPED_TRACE(std::string("budget ") + b.budget + " MB");
    const ChildRun r =
        RunLoadChild({small.string(), "--limit", b.budget, big.string(), small.string(), big.string(), small.string()});
    ASSERT_TRUE(EndedWell(r)) << "status " << r.status << "\n" << r.out;
    ASSERT_EQ(r.shown.size(), 6u) << r.out;
    const Shown& first = r.shown[0];
    ASSERT_GT(first.Number("commands"), 100);
    ASSERT_GT(first.Number("vertices"), 100);
    for (int i : {1, 3}) {
      const Shown& failed = r.shown[i];
      const Shown& next = r.shown[i + 1];
      SCOPED_TRACE("load " + std::to_string(i + 1));
      ASSERT_EQ(failed.questions.size(), 1u) << "asked before a program too large for the limit\n" << r.out;
      EXPECT_NE(failed.questions[0].find("big.nc"), std::string::npos);
      ASSERT_EQ(failed.messages.size(), 1u) << r.out;
      const std::string& m = failed.messages[0];
      if (b.completes) {
        // The new program, drawn and simulated, its text kept out of the
        // editor: the path, the title and a save name it.
        EXPECT_NE(m.find("not enough memory to show the text of big.nc"), std::string::npos) << m;
        EXPECT_EQ(failed["path"], big.string());
        EXPECT_EQ(failed["title"], "Ravik G code viewer " + big.string());
        EXPECT_EQ(failed["leftout"], "1");
        EXPECT_EQ(failed.Number("text"), bigText);
        EXPECT_GT(failed.Number("commands"), 400000);
        EXPECT_GT(failed.Number("vertices"), 800000);
      } else {
        // The previous program, whole: never the one that failed.
        EXPECT_TRUE(m.find("memory ran out") != std::string::npos ||
                    (m.find(big.string()) != std::string::npos && m.find("not enough memory") != std::string::npos))
            << m;
        EXPECT_EQ(failed["path"], small.string());
        EXPECT_EQ(failed["title"], first["title"]);
        EXPECT_EQ(failed["text"], first["text"]);
        EXPECT_EQ(failed["leftout"], "0");
        EXPECT_EQ(failed["commands"], first["commands"]);
        EXPECT_EQ(failed["vertices"], first["vertices"]);
      }
      // The small program loads in full after it.
      EXPECT_TRUE(next.messages.empty()) << r.out;
      EXPECT_EQ(next["path"], small.string());
      EXPECT_EQ(next["title"], first["title"]);
      EXPECT_EQ(next["text"], first["text"]);
      EXPECT_EQ(next["leftout"], "0");
      EXPECT_EQ(next["commands"], first["commands"]);
      EXPECT_EQ(next["vertices"], first["vertices"]);
    }
  }
}

// An endless loop that the library stops at its bounds opens in under 3 GB,
// and again over itself; the message list says why the program, the view's
// path and the command list end.
TEST_F(LoadChild, AnEndlessLoopOpensInUnderThreeGigabytesAndSaysWhereTheViewEnds) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's allocator holds memory of its own";
#endif
  const fs::path loop = dir / "arcs.nc";
  std::ofstream(loop, std::ios::binary) << "%\r\nO1000\r\nG00 X10 Y0\r\nN10 G02 X10 Y0 I-10 J0\r\nGOTO 10\r\n%\r\n";
  const ChildRun r = RunLoadChild({loop.string(), loop.string()}, 600);
  ASSERT_TRUE(EndedWell(r)) << "status " << r.status << "\n" << r.out;
  ASSERT_EQ(r.shown.size(), 3u) << r.out;
  for (int i : {0, 1}) {
    SCOPED_TRACE("open " + std::to_string(i + 1));
    const Shown& s = r.shown[i];
    EXPECT_GT(s.Number("peak"), 1000) << "the library alone takes more";
    EXPECT_LT(s.Number("peak"), 3 * 1024);
    EXPECT_TRUE(s.messages.empty()) << r.out;
    ASSERT_EQ(s.rows.size(), 3u) << r.out;
    EXPECT_EQ(s.rows[0].rfind("Program stopped", 0), 0u) << s.rows[0];
    EXPECT_EQ(s.rows[1].rfind("The view draws the first " + s["vertices"] + " points", 0), 0u) << s.rows[1];
    EXPECT_EQ(s.rows[2].rfind("The Commands page lists the first " + s["commands"] + " commands", 0), 0u)
        << s.rows[2];
  }
}

}  // namespace
