/*
 * Loads a dialect's code rules from a key/value rule file into a file-ordered vector and a map
 * keyed by code name, then answers lookups by code, letter, exact name, function or prefix.
 * LoadFile passes each key to OnKey, where "%" closes the entry being read; Finish then picks the
 * line-number letter and BuildCaches fills pointer caches that point into the map. Copies rebuild
 * those caches so they point into their own map. CCodeTips reads tip records keyed by G number and
 * hands back tip or format text kept in members.
 */
#include "mod_gcode/tables/CodeRule.h"

#include "mod_gcode/text/FileUtil.h"
#include "platform/Host.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace quillet {

void CCodeRuleEntry::SetGroup(const WString& text) {
  m_group = text;
  // The number is taken from the text's leading digits, so "3" and "3 abc" both give 3.
  m_groupNumber = static_cast<short>(plat::ParseIntPrefix(text));
}

void CCodeRuleEntry::SetGlobalName(const WString& text) {
  m_globalname = text;
  m_globalNumber = static_cast<short>(plat::ParseIntPrefix(text));
}

// Unlike a default-built entry (G00, GRT, movable 1), this one has empty name and function, so
// IsEmpty is true.
CCodeRuleEntry CCodeRuleEntry::Empty() {
  CCodeRuleEntry e;
  e.m_codename.clear();
  e.m_codefunc.clear();
  e.m_globalname.clear();
  e.m_group = u"-1";
  e.m_groupNumber = -1;
  e.m_globalNumber = 0;
  e.m_address.clear();
  e.m_movable = 0;
  e.m_flag = 0;
  return e;
}

const CCodeRuleEntry& CCodeRuleTable::EmptyEntry() {
  // One shared instance, built on first use; lookups that find nothing return references to it.
  static const CCodeRuleEntry empty = CCodeRuleEntry::Empty();
  return empty;
}

bool CCodeRuleTable::Load(WStringView relativePath, WString* why) {
  return LoadFile(MakeExePath(relativePath), why);
}

bool CCodeRuleTable::LoadFile(const std::string& path, WString* why) {
  // Clearing everything first means a reload never mixes in entries from an earlier file.
  m_entries.clear();
  m_byCode.clear();
  m_reading = CCodeRuleEntry();
  KeyValueProblem problem;
  ReadRuleFile(path, [this](const WString& k, const WString& v) { OnKey(k, v); }, &problem);
  // Runs even when reading failed, so the caches always match whatever entries were read.
  Finish();
  if (!problem.Found()) return true;
  std::string text = "Code rules not loaded: ";
  if (problem.line == 0) text += problem.what;
  else text += path + ", line " + std::to_string(problem.line) + ": " + problem.what;
  if (why) *why = plat::Utf8ToWide(text);
  else plat::Alert(plat::Utf8ToWide(text), u"");
  return false;
}

void CCodeRuleTable::OnKey(const WString& key, const WString& value) {
  if (key == u"codename") m_reading.m_codename = value;
  else if (key == u"codefunc") m_reading.m_codefunc = value;
  else if (key == u"address") m_reading.m_address = value;
  else if (key == u"group") m_reading.SetGroup(value);
  else if (key == u"globalname") m_reading.SetGlobalName(value);
  else if (key == u"movable") {
    std::size_t used = 0;
    int v = plat::ParseIntPrefix(value, &used);
    // Only text that starts with the number 1 gives 1; "0", "2", "" or "yes" give 0.
    m_reading.m_movable = (used > 0 && v == 1) ? 1 : 0;
  } else if (key == u"%") {
    m_entries.push_back(m_reading);
    // With a duplicate code name the vector keeps both entries, but the map (and so FindByCode)
    // keeps the later one.
    m_byCode[m_reading.m_codename] = m_reading;
    // Keys missing from the next record keep the defaults, so a record without a codename becomes
    // "G00".
    m_reading = CCodeRuleEntry();
  }
}

void CCodeRuleTable::Finish() {
  m_lineNumberLetter.clear();
  std::size_t pos = 0;
  if (FindByFunction(u"linenumber", &pos)) m_lineNumberLetter = WideToAnsi(m_entries[pos].m_codename);
  BuildCaches();
}

CCodeRuleTable::CCodeRuleTable(const CCodeRuleTable& other)
    : m_reading(other.m_reading),
      m_entries(other.m_entries),
      m_lineNumberLetter(other.m_lineNumberLetter),
      m_byCode(other.m_byCode) {
  BuildCaches();
}

CCodeRuleTable& CCodeRuleTable::operator=(const CCodeRuleTable& other) {
  if (this != &other) {
    m_reading = other.m_reading;
    m_entries = other.m_entries;
    m_lineNumberLetter = other.m_lineNumberLetter;
    m_byCode = other.m_byCode;
    BuildCaches();
  }
  return *this;
}

namespace {
// The place of a G or M code of one or two digits (G1, G01, M30) in the
// number cache; -1 for any other code.
int NumberCacheIndex(WStringView code) {
  // "G1" and "G01" both give 1 and "M30" gives 130; "G100" or "X1" gives -1.
  if (code.size() < 2 || code.size() > 3 || (code[0] != u'G' && code[0] != u'M')) return -1;
  int n = 0;
  for (char16_t c : code.substr(1)) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return (code[0] == u'M' ? 100 : 0) + n;
}
}  // namespace

// The caches point into this table's own map.
void CCodeRuleTable::BuildCaches() {
  // Clearing this first stops FindByCode from returning old pointers, such as a copied table's
  // pointers into another map. New pointers go into a local array until the loop ends.
  m_numberCache.fill(nullptr);  // (so that FindByCode below reads the map)
  for (std::size_t c = 0; c < m_letterCache.size(); ++c) {
    char16_t ch = static_cast<char16_t>(c);
    // Each of the 128 characters gets a pointer; codes with no entry point at the shared empty
    // entry.
    m_letterCache[c] = &FindByCode(WStringView(&ch, 1));
  }
  std::array<const CCodeRuleEntry*, 200> numbers{};
  for (int i = 0; i < 200; ++i) {
    // i = 7 builds "G07" and i = 145 builds "M45", the two-digit form that NormaliseCode makes.
    const char16_t code[] = {i < 100 ? u'G' : u'M', static_cast<char16_t>(u'0' + i % 100 / 10),
                             static_cast<char16_t>(u'0' + i % 10)};
    numbers[static_cast<std::size_t>(i)] = &FindByCode(WStringView(code, 3));
  }
  m_numberCache = numbers;
}

WString CCodeRuleTable::NormaliseCode(WStringView code) {
  WString copy(code);
  if (copy.empty()) return copy;
  char16_t first = copy[0];
  switch (first) {
    case u'D': case u'F': case u'H': case u'T':
      // "T12" becomes "T", while "DI…" or "HI…" stays whole.
      if (copy.size() > 1 && copy[1] != u'I') copy.resize(1);
      break;
    case u'S':
      if (copy.size() > 1 && copy[1] != u'I' && copy[1] != u'Q') copy.resize(1);
      break;
    case u'G': case u'M':
      // "G1" becomes "G01"; three-digit codes are left as they are.
      if (copy.size() == 2) copy.insert(1, 1, u'0');
      break;
    default:
      break;
  }
  return copy;
}

const CCodeRuleEntry& CCodeRuleTable::FindByCode(WStringView code) const {
  // Most codes of a program are G or M codes of two digits at most.
  if (const int i = NumberCacheIndex(code); i >= 0 && m_numberCache[static_cast<std::size_t>(i)])
    return *m_numberCache[static_cast<std::size_t>(i)];
  auto it = m_byCode.find(NormaliseCode(code));
  return it == m_byCode.end() ? EmptyEntry() : it->second;
}

const CCodeRuleEntry& CCodeRuleTable::FindByLetter(char16_t letter) const {
  // Characters of 128 and above, or a cache not yet built, fall back to the map lookup.
  if (letter < m_letterCache.size() && m_letterCache[letter]) return *m_letterCache[letter];
  return FindByCode(WStringView(&letter, 1));
}

const CCodeRuleEntry* CCodeRuleTable::FindExact(WStringView codename) const {
  // No normalisation here, so "G1" does not find an entry named "G01".
  auto it = m_byCode.find(WString(codename));
  return it == m_byCode.end() ? nullptr : &it->second;
}

WString CCodeRuleTable::NormaliseFunction(WStringView func) {
  WString copy(func);
  if (copy.empty()) return copy;
  if (copy[0] == u'G' || copy[0] == u'M') {
    if (copy.size() == 2) copy.insert(1, 1, u'0');
    return copy;
  }
  // A function starting with one of these letters is cut to that letter; any other first
  // character, such as N or a lowercase letter, keeps the whole text.
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMOPQRSTUVWXYZ";
  for (const char16_t* p = kLetters; *p; ++p) {
    if (copy[0] == *p) {
      copy.resize(1);
      break;
    }
  }
  return copy;
}

bool CCodeRuleTable::FindByFunction(WStringView func, std::size_t* position) const {
  WString f = NormaliseFunction(func);
  // A linear scan in file order, so the first matching entry wins.
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].m_codefunc == f) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

WString CCodeRuleTable::CodenameOfFunction(WStringView func) const {
  std::size_t pos = 0;
  return FindByFunction(func, &pos) ? m_entries[pos].m_codename : WString();
}

CCodeRuleEntry CCodeRuleTable::EntryOfFunction(WStringView func) const {
  std::size_t pos = 0;
  return FindByFunction(func, &pos) ? m_entries[pos] : CCodeRuleEntry::Empty();
}

const CCodeRuleEntry& CCodeRuleTable::FindByPrefix(WStringView text) const {
  for (const auto& e : m_entries)
    if (WStringView(e.m_codename).substr(0, text.size()) == text) return e;
  return EmptyEntry();
}

bool CCodeTips::Load(int language) {
  return LoadFile(MakeExePath(language != 0 ? u"coderule\\codetips_en.txt" : u"coderule\\codetips_cn.txt"));
}

bool CCodeTips::LoadFile(const std::string& path) {
  int number = 0;
  WString tip, fmt;
  return ReadTipsFile(path, [&](const WString& key, const WString& value) {
    if (key == u"nCodeName") number = plat::ParseIntPrefix(value);
    else if (key == u"Tip") tip = value;
    else if (key == u"Fmt") fmt = value;
    else if (key == u"%") m_tips[number] = CCodeTip{tip, fmt};
  });
}

int CCodeTips::CodeNumber(WStringView code) {
  // Only G codes have tips. A G code whose number reads as -1 is also treated as having none.
  if (code.empty() || code[0] != u'G') return -1;
  return plat::ParseIntPrefix(code.substr(1));
}

const WString& CCodeTips::GetFmt(WStringView code) {
  // Cleared on every call, because the caller keeps a reference to this member.
  m_fmtResult.clear();
  int n = CodeNumber(code);
  if (n == -1) return m_fmtResult;
  auto it = m_tips.find(n);
  if (it != m_tips.end()) m_fmtResult = it->second.m_fmt;
  return m_fmtResult;
}

const WString& CCodeTips::GetTip(WStringView code) {
  m_tipResult.clear();
  int n = CodeNumber(code);
  if (n == -1) return m_tipResult;
  auto it = m_tips.find(n);
  // A code without a record has no tip (not a bare line end).
  if (it == m_tips.end()) return m_tipResult;
  m_tipResult = it->second.m_tip;
  WString next;
  // The next number counted in a wider type: n may be the largest int.
  for (long long k = n < 0 ? 0 : static_cast<long long>(n) + 1; k < 100; ++k) {
    auto jt = m_tips.find(static_cast<int>(k));
    if (jt != m_tips.end()) {
      next = jt->second.m_tip;
      break;
    }
  }
  m_tipResult += u"\r\n";
  m_tipResult += next;
  return m_tipResult;
}

}  // namespace quillet
