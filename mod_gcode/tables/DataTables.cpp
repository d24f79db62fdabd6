#include "mod_gcode/tables/DataTables.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "mod_gcode/text/FileUtil.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace quillet {

CData::CData(const CData& other) : m_byteLength(other.m_byteLength), m_rows(other.m_rows), m_cols(other.m_cols) {}

bool CData::Written(bool ok, std::string error) {
  m_writeError = ok ? std::string() : std::move(error);
  if (ok) m_dirty = false;
  return ok;
}

bool CData::SaveRaw() {
  if (!m_raw || m_byteLength <= 0 || m_path.empty()) return true;
  if (!m_dirty) return true;
  if (m_readFailed) return false;  // changed, but its file is not written over
  std::string error;
  const bool ok = WriteRawFile(m_path, m_raw, static_cast<std::size_t>(m_byteLength), &error);
  return Written(ok, std::move(error));
}

const WString& CData::GetValueText(int, int) {
  m_text.clear();
  return m_text;
}

void CData::LoadRaw(const std::string& path) {
  m_path = path;
  m_dirty = false;
  // Until the file is read whole (a read can fail on the way) the table is
  // one that must not be written over it.
  m_readFailed = true;
  m_tooLong = false;
  std::size_t got = 0, size = 0;
  if (!ReadRawFile(path, m_raw, static_cast<std::size_t>(m_byteLength), &got, &size)) {
    // A missing file keeps the zeros; a file that exists but cannot be read
    // must not be overwritten later.
    m_readFailed = plat::FileExists(path);
    return;
  }
  // A file longer than the table holds rows the table does not: writing
  // the table back would cut them off.
  m_tooLong = size > got;
  m_readFailed = m_tooLong;
}

CDataComp::CDataComp() {
  m_raw = m_cells;
  m_byteLength = sizeof(m_cells);
  m_rows = kRows;
  m_cols = kCols;
}

CDataComp::CDataComp(const CDataComp& other) : CData(other) {
  std::memcpy(m_cells, other.m_cells, sizeof(m_cells));
  m_raw = m_cells;
}

void CDataComp::Load(const std::string& path) { LoadRaw(path); }

double CDataComp::GetValue(int row, int col) const { return InTable(row, col) ? m_cells[row][col] : 0.0; }

bool CDataComp::SetValue(int row, int col, double value) {
  if (!InTable(row, col)) return false;
  if (m_cells[row][col] != value || std::signbit(m_cells[row][col]) != std::signbit(value)) m_dirty = true;
  m_cells[row][col] = value;
  return true;
}

const WString& CDataComp::GetValueText(int row, int col) {
  m_text = NumberToText(GetValue(row, col));
  return m_text;
}

double CDataComp::GetSum(int row, int col) const {
  if (!InTable(row, col) || col + 1 >= kCols) return GetValue(row, col);
  return m_cells[row][col] + m_cells[row][col + 1];
}

CDataCoordSystem::CDataCoordSystem() {
  m_raw = m_points;
  m_byteLength = sizeof(m_points);
  m_rows = kRows;
  m_cols = 1;
  static_assert(sizeof(CPoint3d) == 3 * sizeof(double), "points are three raw doubles");
}

CDataCoordSystem::CDataCoordSystem(const CDataCoordSystem& other) : CData(other) {
  for (int i = 0; i < kRows; ++i) m_points[i] = other.m_points[i];
  m_raw = m_points;
}

void CDataCoordSystem::Load(const std::string& path) { LoadRaw(path); }

double CDataCoordSystem::GetValue(int row, int col) const {
  if (row < 0 || row >= kRows || col < 0 || col > 2) return 0.0;
  return m_points[row].At(col);
}

bool CDataCoordSystem::SetValue(int row, int col, double value) {
  if (row < 0 || row >= kRows || col < 0 || col > 2) return false;
  if (m_points[row].At(col) != value) m_dirty = true;
  m_points[row].At(col) = value;
  return true;
}

const WString& CDataCoordSystem::GetValueText(int row, int col) {
  m_text = NumberToText(GetCell(row, col));
  return m_text;
}

CPoint3d CDataCoordSystem::WorkZero(int index) const {
  if (index < 0 || index >= kRows) return CPoint3d();
  return index == 0 ? m_points[0] : m_points[index] + m_points[0];
}

bool CDataCoordSystem::Select(int index, CPoint3d* point) {
  if (index < 0 || index >= kRows) return false;
  m_current = static_cast<unsigned char>(index);
  if (point) *point = WorkZero(index);
  return true;
}

bool CParameter::SetValue(int, int, double value) {
  if (m_value != value) m_dirty = true;
  m_value = value;
  m_flag = value == 0.0 ? 1 : 0;
  return true;
}

const WString& CParameter::GetValueText(int, int) {
  m_text = NumberToText(m_value);
  return m_text;
}

const char16_t* CVariableBase::GetKindName() const {
  switch (m_kind) {
    case 1: return u"Local";
    case 2: return u"Common";
    case 3: return u"System";
    default: return u"null";
  }
}

namespace {
// Whether a value word is "null" (in any case).
template <class Char>
bool IsNullWord(std::basic_string_view<Char> word) {
  if (word.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((word[i] | 0x20) != "null"[i]) return false;
  return true;
}
}  // namespace

bool CVariableBase::SetFromText(WStringView text) {
  if (IsNullWord(text)) return false;
  SetValue(plat::ParseDouble(text));
  return true;
}

void CVariableBase::SetValue(double value) {
  m_value = value;
  m_vacant = false;
  m_textValid = false;
}

void CVariableBase::SetVacant() {
  m_value = 0.0;
  m_vacant = true;
  m_text.clear();
  m_textValid = true;
}

const WString& CVariableBase::Text() const {
  if (!m_textValid) {
    // The whole value: the shortest text that reads back as the same number.
    m_text = plat::AsciiToWide(plat::FormatRoundTrip(m_value));
    m_textValid = true;
  }
  return m_text;
}

void CVariableBase::SetFromAnsi(std::string_view text) {
  if (IsNullWord(text)) SetVacant();
  else SetValue(plat::ParseDouble(text));
}

CVariables::CVariables(int count) {
  m_cols = 1;
  m_vars.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  m_rows = count;
}

CVariables::CVariables(const CVariables& other) : CData(other), m_table(other.m_table) {
  m_vars.reserve(other.m_vars.size());
  for (const auto& v : other.m_vars) m_vars.push_back(v ? std::make_unique<CVariableBase>(*v) : nullptr);
}

namespace {

// The 8-bit text of a UTF-16 file (with or without a byte-order mark, as a
// text editor may save it); nullopt when the bytes do not look like UTF-16.
// Units beyond ASCII become '?', which no number reads.
std::optional<std::string> NarrowFromUtf16(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  bool big = false;
  std::size_t start = 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    start = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    big = true;
    start = 2;
  } else {
    // No mark: ASCII text in UTF-16 has a zero byte in every unit.
    std::size_t zeroHigh = 0, zeroLow = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      zeroHigh += byte(i + 1) == 0 && byte(i) != 0;
      zeroLow += byte(i) == 0 && byte(i + 1) != 0;
    }
    const std::size_t units = bytes.size() / 2;
    if (zeroHigh * 2 > units) big = false;
    else if (zeroLow * 2 > units) big = true;
    else return std::nullopt;
  }
  std::string out;
  out.reserve((bytes.size() - start) / 2);
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    unsigned unit = big ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i);
    out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return out;
}

}  // namespace

bool CVariables::ParseFileText(std::string_view text) {
  m_table.clear();
  m_vars.clear();
  bool whole = true;
  std::string word;  // carried over when a line does not give one
  int kind = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // First two blank-separated words: the value and the kind.
    std::size_t i = 0;
    auto skip = [&] { while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i; };
    skip();
    std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // A line is read exactly when it holds nothing but a number (or
    // "null") and an optional whole kind: a zero byte or any other text
    // makes the table one that Store must not write over.
    bool exact = true;
    if (i > b) {
      word.assign(line.substr(b, std::min<std::size_t>(i - b, 127)));
      std::size_t read = 0;
      plat::ParseDouble(line.substr(b, i - b), &read);
      exact = read == i - b || IsNullWord(line.substr(b, i - b));
      skip();
      std::size_t used = 0;
      int k = plat::ParseIntPrefix(line.substr(i), &used);
      if (used > 0) kind = k;
      i += used;
      skip();
      exact = exact && i == line.size();
    }
    whole = whole && exact;
    CVariableBase& var = m_table.emplace_back(kind >= 0 && kind <= 3 ? kind : 0);
    var.SetFromAnsi(word);
  }
  m_rows = static_cast<int>(m_table.size());
  return whole;
}

void CVariables::Load(const std::string& path) {
  m_path = path;
  m_dirty = false;
  // Until every row is read (a read can fail on the way, leaving a part of
  // the table) the table is one that must not be written over its file.
  m_readFailed = true;
  // Every byte is read (a zero byte does not end the text); a table that
  // is not exactly what Store would write keeps its file as it is.
  auto bytes = plat::ReadFileBytes(path);
  if (!bytes) {
    m_readFailed = plat::FileExists(path);
    m_table.clear();
    m_vars.clear();
    m_rows = 0;
    return;
  }
  if (std::optional<std::string> narrow = NarrowFromUtf16(*bytes)) {
    ParseFileText(*narrow);
    m_readFailed = true;
    return;
  }
  m_readFailed = !ParseFileText(*bytes);
}

std::string CVariables::FileText() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(Count()) * 8);
  for (int i = 0; i < Count(); ++i) {
    const CVariableBase* v = GetVariable(i);
    // Full double precision, so a stored value reads back exactly.
    out += v->IsVacant() ? std::string("null") : plat::FormatRoundTrip(v->GetValue());
    out += ' ';
    out += plat::FormatInt(v->GetKind());
    out += '\n';
  }
  return out;
}

bool CVariables::Store() {
  if (m_path.empty() || !m_dirty) return true;
  if (m_readFailed) return false;
  std::string error;
  const bool ok = WriteTextFile(m_path, FileText(), &error);
  return Written(ok, std::move(error));
}

CVariableBase* CVariables::GetVariable(int number) {
  if (number >= 0 && number < static_cast<int>(m_table.size())) return &m_table[static_cast<std::size_t>(number)];
  if (number < 0 || number >= static_cast<int>(m_vars.size())) return nullptr;
  auto& slot = m_vars[static_cast<std::size_t>(number)];
  if (!slot) slot = std::make_unique<CVariableLocal>();
  return slot.get();
}

const CVariableBase* CVariables::GetVariable(int number) const {
  static const CVariableLocal vacant;
  if (number >= 0 && number < static_cast<int>(m_table.size())) return &m_table[static_cast<std::size_t>(number)];
  if (number < 0 || number >= static_cast<int>(m_vars.size())) return nullptr;
  const auto& slot = m_vars[static_cast<std::size_t>(number)];
  return slot ? slot.get() : &vacant;
}

double CVariables::GetValue(int row, int) const {
  const CVariableBase* v = GetVariable(row);
  return v ? v->GetValue() : 0.0;
}

bool CVariables::SetValue(int row, int, double value) {
  CVariableBase* v = GetVariable(row);
  if (!v) return false;
  if (v->IsVacant() || v->GetValue() != value) m_dirty = true;
  v->SetValue(value);
  return true;
}

bool CVariables::SetVacant(int row) {
  CVariableBase* v = GetVariable(row);
  if (!v) return false;
  if (!v->IsVacant()) m_dirty = true;
  v->SetVacant();
  return true;
}

WString CVariables::GetTypeText(int row, int) const {
  const CVariableBase* v = GetVariable(row);
  return v ? WString(v->GetKindName()) : WString();
}

const WString& CVariables::GetValueText(int row, int) {
  const CVariableBase* v = GetVariable(row);
  m_text = v ? v->Text() : WString();
  return m_text;
}

CData* CDataTables::ByKind(unsigned kind) const {
  switch (kind) {
    case 0: return comp.get();
    case 1: return coord.get();
    case 2: return param.get();
    case 3: return vars.get();
    default: return nullptr;
  }
}

std::string DataFilePath(WStringView folder, WStringView systemName, WStringView file) {
  WString p(folder);
  p += u"\\";
  p += systemName;
  p += u"\\";
  p += file;
  return ResolveUserPath(p);
}

void CDataTables::Create(WStringView folder, WStringView systemName) {
  comp = std::make_unique<CDataComp>();
  coord = std::make_unique<CDataCoordSystem>();
  param = std::make_unique<CParameter>();
  vars = std::make_unique<CVariables>();
  comp->Load(DataFilePath(folder, systemName, u"offset.dat"));
  coord->Load(DataFilePath(folder, systemName, u"partzero.dat"));
  param->Load(DataFilePath(folder, systemName, u"params.dat"));
  vars->Load(DataFilePath(folder, systemName, u"variables.txt"));
}

std::shared_ptr<CDataTables> CDataTables::RunCopy() const {
  auto run = std::make_shared<CDataTables>();
  if (comp) run->comp = std::make_unique<CDataComp>(*comp);
  if (coord) run->coord = std::make_unique<CDataCoordSystem>(*coord);
  if (param) run->param = std::make_unique<CParameter>(*param);
  if (vars) run->vars = std::make_unique<CVariables>(*vars);
  return run;
}

std::array<CDataTables::StoreOutcome, CDataTables::kKinds> CDataTables::StoreAll() noexcept {
  std::array<StoreOutcome, kKinds> outcome{};
  for (unsigned k = 0; k < kKinds; ++k) {
    CData* d = ByKind(k);
    if (!d) continue;
    outcome[k] = kNoMemory;
    // Memory that ran out once may be there at the second try.
    for (int attempt = 0; attempt < 2 && outcome[k] == kNoMemory; ++attempt) {
      try {
        outcome[k] = d->Store() ? kStored : !d->WasReadWhole() ? kNotReadWhole : kWriteFailed;
      } catch (...) {
        outcome[k] = kNoMemory;
      }
    }
  }
  return outcome;
}

}  // namespace quillet
