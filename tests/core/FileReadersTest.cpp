// The library's file readers: files read without being created, raw table
// files, the UTF-16 key=value reader of the rule and tip files, and the
// nested-block reader of the cycle scripts. (Whole text files are read and
// written by the variables table, whose tests cover them.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

#include "mod_gcode/text/FileUtil.h"
#include "platform/Text.h"
#include "tests/core/CoreTestUtil.h"

namespace quillet {
namespace {

using coretest::Exists;
using coretest::ReadBytes;
using coretest::ScratchFolder;
using coretest::WriteBytes;

// Tests the library's file readers by writing bytes into a per-test ScratchFolder and checking
// what each reader hands back and what it leaves on disk. LoadOrCreateFile and ReadRawFile are
// called directly, while ReadWith wraps the two key=value readers: it feeds a file to ReadRuleFile
// or ReadTipsFile, records each key and value pair the handler receives, and confirms that the
// file's bytes are unchanged. Parse does the same for ParseScriptText, collecting each block name
// with its items in callback order. Problems surface either as captured alerts or through a
// KeyValueProblem holding a line number and a description.
TEST(LoadOrCreate, AMissingOrEmptyFileGivesTheDefaultAndIsLeftAsItWas) {
  ScratchFolder tmp;
  EXPECT_EQ(LoadOrCreateFile(tmp.File("O1234.cnc"), u"O0000"), WString(u"O0000"));
  // A null default gives no value at all rather than an empty text, and neither of the two calls
  // creates the missing file.
  EXPECT_FALSE(LoadOrCreateFile(tmp.File("O1234.cnc"), nullptr).has_value());
  EXPECT_FALSE(Exists(tmp.File("O1234.cnc")));
  // An existing empty file counts as missing for the default, yet it is left in place with zero
  // bytes.
  WriteBytes(tmp.File("empty.nc"), "");
  EXPECT_EQ(LoadOrCreateFile(tmp.File("empty.nc"), u"O0000"), WString(u"O0000"));
  EXPECT_EQ(ReadBytes(tmp.File("empty.nc")), "");
}

TEST(RawFile, ALongerFileIsReadOnlyUpToTheBuffer) {
  ScratchFolder tmp;
  WriteBytes(tmp.File("long.dat"), std::string(64, '\x7F'));
  // The buffer starts zeroed, so if buf[8] is still 0 after a read of length 8, no byte was
  // written beyond the length passed.
  unsigned char buf[16] = {};
  std::size_t got = 0;
  ASSERT_TRUE(ReadRawFile(tmp.File("long.dat"), buf, 8, &got));
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(buf[8], 0);  // not written past the length
}

// --- key=value reader -----------------------------------------------------

using Calls = std::vector<std::pair<WString, WString>>;

using Reader = bool (*)(const std::string&, const KeyValueHandler&, KeyValueProblem*);

// The reader must return true even when it reports a problem, so ReadWith is only used with files
// whose reads succeed.
Calls ReadWith(Reader reader, const std::string& bytes, KeyValueProblem* problem = nullptr) {
  ScratchFolder tmp;
  WriteBytes(tmp.File("kv.txt"), bytes);
  Calls calls;
  EXPECT_TRUE(
      reader(tmp.File("kv.txt"), [&](const WString& k, const WString& v) { calls.emplace_back(k, v); }, problem));
  EXPECT_EQ(ReadBytes(tmp.File("kv.txt")), bytes);  // reading changes nothing
  return calls;
}

TEST(KeyValueReader, EveryLineEndTheLastLineWithoutOneAndOddBytes) {
  const std::string bom("\xFF\xFE", 2);
  // The "%" line closes a record and arrives as its own call with an empty value.
  const Calls record = {{u"codename", u"G00"}, {u"codefunc", u"GRT"}, {u"%", u""}};
  // All six files must give the same three calls, so line ends, blank lines, a missing byte-order
  // mark and a trailing half unit all have to be absorbed.
  const std::string files[] = {
      bom + coretest::Utf16Le(u"codename=G00\r\ncodefunc=GRT\r\n%"),          // last line unended
      bom + coretest::Utf16Le(u"codename=G00\ncodefunc=GRT\n%\n"),             // lone LF
      bom + coretest::Utf16Le(u"codename=G00\rcodefunc=GRT\r%\r"),             // lone CR
      bom + coretest::Utf16Le(u"codename=G00\r\r\ncodefunc=GRT\n\n%\r\n"),     // empty lines between
      coretest::Utf16Le(u"codename=G00\r\ncodefunc=GRT\r\n%\r\n"),             // no byte-order mark
      bom + coretest::Utf16Le(u"codename=G00\r\ncodefunc=GRT\r\n%") + "Z",    // odd trailing byte
  };
  for (const auto& bytes : files) EXPECT_EQ(ReadWith(&ReadRuleFile, bytes), record);
  EXPECT_EQ(ReadWith(&ReadTipsFile, bom + coretest::Utf16Le(u"nCodeName=1")), (Calls{{u"nCodeName", u"1"}}));
  // An empty file and a lone 0xFF byte both succeed with no calls.
  EXPECT_TRUE(ReadWith(&ReadRuleFile, "").empty());
  EXPECT_TRUE(ReadWith(&ReadTipsFile, "\xFF").empty());
}

TEST(KeyValueReader, KeysLoseTheirSpacesRuleFilesKeepOnlyAscii) {
  // Keys lose every space, including inner ones ("code name" becomes "codename"), while values are
  // only trimmed at the ends, so "G 00" keeps its inner space; a line without "=" gives an empty
  // value.
  EXPECT_EQ(ReadWith(&ReadRuleFile, coretest::KeyValueFile({u" % ", u" lone word ", u"code name = G 00 "})),
            (Calls{{u"%", u""}, {u"loneword", u""}, {u"codename", u"G 00"}}));
  const std::string bytes = coretest::KeyValueFile({u"Tip=\u5FEB\u901F G00 \u00E9"});
  EXPECT_EQ(ReadWith(&ReadRuleFile, bytes), (Calls{{u"Tip", u"?? G00 ?"}}));
  EXPECT_EQ(ReadWith(&ReadTipsFile, bytes), (Calls{{u"Tip", u"\u5FEB\u901F G00 \u00E9"}}));
}

TEST(KeyValueReader, AnUnreadableFileGivesTheAlertAndCreatesNothing) {
  ScratchFolder tmp;
  coretest::AlertCapture alerts;
  int calls = 0;
  auto count = [&](const WString&, const WString&) { ++calls; };
  EXPECT_FALSE(ReadRuleFile(tmp.File("coderule/missing.cmt"), count));
  EXPECT_FALSE(ReadTipsFile(tmp.Path(), count));  // a folder
  const std::string pipe = tmp.File("tips.txt");
  // A FIFO is rejected by its file type; opening it for reading would block with no writer and
  // hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_FALSE(ReadTipsFile(pipe, count));  // never waited for
  EXPECT_EQ(calls, 0);
  const std::string missing = tmp.File("coderule/missing.cmt");
  EXPECT_EQ(alerts.texts, (std::vector<WString>{
                              plat::Utf8ToWide("failed to read the file!\ncannot open " + missing +
                                               ": No such file or directory"),
                              plat::Utf8ToWide("failed to read the file!\n" + tmp.Path() + " is a folder"),
                              plat::Utf8ToWide("failed to read the file!\n" + pipe + " is not a regular file")}));
  // A failed read must not create the missing parent folder.
  EXPECT_FALSE(Exists(tmp.File("coderule")));
}

// A rule file whose entries cannot all be read names its first bad line.
TEST(KeyValueReader, DamagedFilesNameTheirFirstBadLine) {
  const std::string bom("\xFF\xFE", 2);
  // Two complete entries of three lines each, six lines in all; the expected line numbers in the
  // rows count from these.
  const std::string whole = coretest::KeyValueFile({u"codename=G00", u"codefunc=GRT", u"%", u"codename=G01",
                                                    u"codefunc=GLI", u"%"});
  const struct {
    const char* name;
    std::string bytes;
    std::size_t line;
    const char* what;
  } rows[] = {
      {"whole", whole, 0, ""},
      {"cut after a line of an entry", whole.substr(0, whole.size() - 6), 4, "no closing"},
      {"cut inside a key", whole.substr(0, whole.size() - 22), 5, "neither"},
      {"cut inside a character", whole.substr(0, whole.size() - 1), 7, "inside a character"},
      {"UTF-8", "codename=G00\r\n%\r\n", 1, "not ASCII"},
      {"binary", bom + std::string(64, '\0'), 1, "zero character"},
      {"empty", "", 1, "no entry"},
      {"byte-order mark alone", bom, 1, "no entry"},
  };
  for (const auto& row : rows) {
    KeyValueProblem problem;
    ReadWith(&ReadRuleFile, row.bytes, &problem);
    EXPECT_EQ(problem.line, row.line) << row.name << ": " << problem.what;
    EXPECT_NE(problem.what.find(row.what), std::string::npos) << row.name << ": " << problem.what;
    EXPECT_EQ(problem.Found(), row.line != 0) << row.name;
  }
}

// --- cycle scripts ----------------------------------------------------------

using Items = std::map<WString, WString>;
using Blocks = std::vector<std::pair<WString, Items>>;

Blocks Parse(WStringView text) {
  Blocks calls;
  // Calls arrive in the order ParseScriptText makes them, which puts inner blocks before the block
  // that holds them.
  ParseScriptText(text, [&](const WString& name, const Items& items) { calls.emplace_back(name, items); });
  return calls;
}

TEST(ScriptText, NestedBlocksComeFirstMalformedAndDeepTextsEnd) {
  // The inner parse names its block by the text before the body's first "=".
  EXPECT_EQ(Parse(u"a={x=1,b={y=2}}"), (Blocks{{u"a", {}},
                                                {u"x", {}},
                                                {u"x", {{u"y", u"2"}}},
                                                {u"a", {{u"x", u"1"}, {u"b", u"{y=2}"}}}}));
  // The text after the last closing brace adds no callback: only two are made.
  EXPECT_EQ(Parse(u"a={x=1}trailing words").size(), 2u);
  // These malformed texts carry no expected result; each parse only has to return.
  for (const char16_t* text : {u"a={x=1", u"a=}{x=1", u"a={x={y={", u"={}={}="}) Parse(text);  // must end
  WString deep;
  // Twenty thousand nested "a={" openings, closed by as many braces after "x=1".
  for (int i = 0; i < 20000; ++i) deep += u"a={";
  deep += u"x=1" + WString(20000, u'}');
  EXPECT_FALSE(Parse(deep).empty());  // no stack exhaustion
}

}  // namespace
}  // namespace quillet
