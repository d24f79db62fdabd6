/*
 * Reads, decodes, parses and writes the viewer's layout text files. Raw bytes go through
 * DecodeLayoutBytes, which picks an encoding and returns text whose lines each end in one LF.
 * ParseBraceBlocks then drops the LFs, and a recursive Parser walks the name={body} blocks. For
 * each block the caller's callback gets a start notice, then the notices of nested blocks, then
 * the block's key=value pairs, which SplitKeyValue cuts out. The writers go the other way, turning
 * each LF back into CR LF and replacing the file through the platform's atomic write. The list,
 * number and trim helpers work on values taken from those pairs, with the space as the only blank.
 */
#include "viewer/layout/LayoutFile.h"

#include <QStringDecoder>

#include "platform/Files.h"
#include "platform/Host.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "viewer/TextConv.h"
#include "viewer/UiSeam.h"

namespace ravik {
namespace {

constexpr char16_t kBlank = u' ';

std::string PathBytes(const std::u16string& path) { return plat::WideToUtf8(path); }

// Carries the caller's owner and callback through the recursive walk and collects every problem
// found in one ParseIssues, which ParseBraceBlocks returns.
struct Parser {
  void* owner;
  BlockCallback callback;
  ParseIssues issues;

  // Takes blocks one after another, each time searching from the start of what is left. Worked
  // example: a={b={x=1}} gives a start for a, start and end for b with x=1, then the end for a
  // with the pair b={x=1}, because the body's items are split on commas with nested text included.
  void Parse(std::u16string_view text, int depth) {
    // depth is 0 at the top level. A level beyond kMaxBlockDepth reports nothing of its own, but
    // the block enclosing it still reports its pairs and end notice.
    if (depth > kMaxBlockDepth) {
      issues.tooDeep = true;
      return;
    }
    std::size_t pos = 0;
    while (true) {
      const std::u16string_view rest = text.substr(pos);
      const std::size_t eq = rest.find(u'=');
      // Trailing text with no '=' ends the walk without setting any issue.
      if (eq == std::u16string_view::npos) return;
      std::size_t open = 0, close = 0;
      // A '=' with no '{' left in the text, or a '{' never closed, stops the whole walk because
      // the rest cannot be split into blocks.
      if (!FindMatchingBrace(rest, open, close)) {
        issues.missingBrace = true;
        return;
      }
      if (close == std::u16string_view::npos) {
        issues.unclosedBrace = true;
        return;
      }
      // The name is everything before the first '=' of what is left, untrimmed, so blanks around
      // it stay part of it.
      const std::u16string name(rest.substr(0, eq));
      const std::u16string_view body = rest.substr(open + 1, close - open - 1);
      // The start notice goes out before the nested walk and the end notice after it, so each
      // block's end follows its children's notices.
      callback(owner, name, nullptr);
      // Only a body holding both brace kinds is walked for nested blocks; a lone brace stays plain
      // text inside the pairs.
      if (body.find(u'{') != std::u16string_view::npos && body.find(u'}') != std::u16string_view::npos)
        Parse(body, depth + 1);
      // Moves past the closing brace so the next search starts after this block.
      pos += close + 1;

      // Every comma-separated item becomes a pair, even an empty one, so a={} ends with one pair
      // whose key and value are empty. A repeated key keeps its last value.
      KeyValueMap pairs;
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = body.find(u',', start);
        const std::u16string_view item =
            body.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
        std::u16string key, value;
        bool cut = false;
        SplitKeyValue(item, key, value, &cut);
        if (cut) issues.cutText = true;
        pairs[key] = value;
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
      }
      callback(owner, name, &pairs);
    }
  }
};

// The layout format's reading: the first two bytes are skipped, a CR ends
// a line and the unit after it is skipped, text after the last CR is lost.
std::u16string FormatText(const std::string& b) {
  std::u16string result, line;
  result.reserve(b.size() / 2);
  // Starting at byte 2 skips the byte-order mark; a lone last byte is ignored. Example: FF FE
  // followed by the units a, CR, LF, b gives "a\n", and the b is dropped because no CR follows it.
  for (std::size_t p = 2; p + 1 < b.size();) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(b[p]) |
                                                (static_cast<unsigned char>(b[p + 1]) << 8));
    if (unit == u'\r') {
      result += line;
      result += u'\n';
      line.clear();
      // Four bytes: the CR and the unit after it, which in the format is the LF.
      p += 4;
    } else {
      line += unit;
      p += 2;
    }
  }
  return result;
}

// Builds one unit from the two bytes at p; bigEndian takes the first byte as the high one.
char16_t Unit(const std::string& b, std::size_t p, bool bigEndian) {
  const unsigned lo = static_cast<unsigned char>(b[bigEndian ? p + 1 : p]);
  const unsigned hi = static_cast<unsigned char>(b[bigEndian ? p : p + 1]);
  return static_cast<char16_t>(lo | (hi << 8));
}

std::u16string Utf16Units(const std::string& b, std::size_t from, bool bigEndian) {
  std::u16string units;
  units.reserve(b.size() / 2);
  // Stops one byte short on an odd length, so a lone last byte is dropped.
  for (std::size_t p = from; p + 1 < b.size(); p += 2) units += Unit(b, p, bigEndian);
  return units;
}

// Every CR LF, lone CR and lone LF becomes one LF; a last line without a
// line end is kept and ended.
std::u16string NormaliseLines(std::u16string_view t) {
  std::u16string out;
  out.reserve(t.size() + 1);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r') {
      out += u'\n';
      if (i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else {
      out += t[i];
    }
  }
  // An empty text stays empty rather than gaining an LF.
  if (!out.empty() && out.back() != u'\n') out += u'\n';
  return out;
}

// Whether units hold line ends other than CR LF.
bool OtherLineEnds(std::u16string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Example: "a\rb" and "a\nb" give true, "a\r\nb" gives false, and an empty text gives false.
    if (t[i] == u'\r' && (i + 1 >= t.size() || t[i + 1] != u'\n')) return true;
    if (t[i] == u'\n' && (i == 0 || t[i - 1] != u'\r')) return true;
  }
  return false;
}

// Zero bytes at even and at odd offsets among the first bytes: layout text
// is mostly ASCII, so UTF-16 without a byte-order mark shows a zero in
// every other byte.
void CountZeros(const std::string& b, std::size_t& even, std::size_t& odd) {
  even = odd = 0;
  const std::size_t n = std::min<std::size_t>(b.size(), 8192);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] == 0) ++((i % 2) ? odd : even);
}

}  // namespace

LayoutText ReadLayoutText(const std::u16string& path) {
  std::optional<std::string> bytes;
  if (!path.empty()) bytes = plat::ReadFileBytes(PathBytes(path));
  // An empty path or a failed read gives a LayoutText with opened false and no text.
  if (!bytes) return {};
  return DecodeLayoutBytes(*bytes);
}

LayoutText DecodeLayoutBytes(const std::string& b) {
  LayoutText result;
  result.opened = true;
  auto starts = [&b](const char* prefix, std::size_t n) { return b.size() >= n && b.compare(0, n, prefix, n) == 0; };
  if (starts("\xFF\xFE", 2)) {
    const std::u16string units = Utf16Units(b, 2, false);
    // Only an even byte count with every line ended by CR LF counts as the native form. FormatText
    // then rereads the raw bytes, so the text matches what ReadUnicodeTextFile would give.
    if (b.size() % 2 == 0 && !OtherLineEnds(units)) {
      // The layout format: read exactly as the format is read.
      result.encoding = TextEncoding::Utf16Le;
      result.text = FormatText(b);
      return result;
    }
    // The same mark with lone CRs, lone LFs or an odd length: decoded whole and normalised.
    result.encoding = TextEncoding::Utf16LeOther;
    result.text = NormaliseLines(units);
    return result;
  }
  if (starts("\xFE\xFF", 2)) {
    result.encoding = TextEncoding::Utf16Be;
    result.text = NormaliseLines(Utf16Units(b, 2, true));
    return result;
  }
  std::size_t even = 0, odd = 0;
  CountZeros(b, even, odd);
  const std::size_t half = std::min<std::size_t>(b.size(), 8192) / 2;
  // Without a mark, the bytes count as UTF-16 when the length is even and zeros at either parity
  // make up at least one in eight of the sampled bytes. Example: 100 bytes of ASCII in UTF-16LE
  // have 50 zeros at odd offsets; half is 50 and 50 * 4 >= 50.
  if (b.size() % 2 == 0 && half > 0 && (odd * 4 >= half || even * 4 >= half)) {
    // Zeros at even offsets are high bytes coming first, so the text is big-endian. Markless
    // little-endian is reported as Utf16LeOther.
    const bool big = even > odd;
    result.encoding = big ? TextEncoding::Utf16Be : TextEncoding::Utf16LeOther;
    result.text = NormaliseLines(Utf16Units(b, 0, big));
    return result;
  }
  const std::size_t skip = starts("\xEF\xBB\xBF", 3) ? 3 : 0;
  // UTF-8 is tried only when the sample has no zero byte or the bytes start with the UTF-8 mark,
  // which is skipped. An empty file ends up here and decodes to empty UTF-8 text.
  if (even + odd == 0 || skip) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(b.data() + skip, static_cast<qsizetype>(b.size() - skip)));
    if (!utf8.hasError()) {
      result.encoding = TextEncoding::Utf8;
      result.text = NormaliseLines(text.toStdU16String());
      return result;
    }
  }
  // A UTF-8 decoding error also ends here, with opened true but the encoding Unknown and no text.
  return result;  // Unknown
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16LeOther: return "UTF-16LE with other line ends";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Unknown: break;
  }
  return "unknown";
}

std::u16string GetExeDir() { return plat::Utf8ToWide(plat::ExeDir()); }

std::u16string MakeExePath(std::u16string_view name) {
  std::u16string path = plat::Utf8ToWide(plat::ExePath(name));
  if (path.size() > kMaxPath) {
    plat::Trace("layout: path longer than 1023 characters refused");
    return {};
  }
  return path;
}

std::optional<std::u16string> ReadUnicodeTextFile(const std::u16string& path) {
  std::optional<std::string> bytes;
  plat::ReadError error;
  if (!path.empty()) bytes = plat::ReadFileBytes(PathBytes(path), &error);
  // An empty path shows the same message as a failed read.
  if (!bytes) {
    TellUnreadable(path, error.text);
    return std::nullopt;
  }
  // No encoding check is made here: whatever the bytes are, FormatText reads them as the layout
  // format.
  return FormatText(*bytes);
}

void TellUnreadable(const std::u16string& path, const std::string& why) {
  plat::Trace("layout: cannot read " + PathBytes(path) + (why.empty() ? "" : ": " + why));
  Ui().Message(nullptr, QString(),
               QStringLiteral("failed to read the file!\n") + (why.empty() ? FromU16(path) : QString::fromStdString(why)),
               UiSeam::Icon::Warning);
}

bool WriteUnicodeTextFile(const std::u16string& path, std::u16string_view text, std::string* whyNot) {
  // The little-endian byte-order mark comes first; put then appends each unit low byte first.
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2 + 64);
  auto put = [&bytes](char16_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>((u >> 8) & 0xFF);
  };
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find(u'\n', start);
    if (lf == std::u16string_view::npos) break;
    for (std::size_t i = start; i < lf; ++i) put(text[i]);
    put(u'\r');
    put(u'\n');
    start = lf + 1;
  }
  // This default reason covers an empty path, for which no write is attempted at all.
  std::string error = "no file name";
  if (path.empty() || !plat::WriteFileAtomic(PathBytes(path), bytes, false, &error)) {
    plat::Trace("layout: cannot write " + PathBytes(path) + ": " + error);
    if (whyNot) *whyNot = error;
    return false;
  }
  return true;
}

bool WriteNarrowTextFile(const std::string& path, std::string_view text) {
  const std::size_t nul = text.find('\0');
  // Text from the first NUL on is not written.
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // An LF already preceded by CR still gets one more CR before it.
    if (c == '\n') out += '\r';
    out += c;
  }
  std::string error;
  if (!plat::WriteFileAtomic(path, out, false, &error)) {
    plat::Trace("text file: cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

ParseIssues ParseBraceBlocks(std::u16string_view text, void* owner, BlockCallback callback) {
  std::u16string flat;
  flat.reserve(text.size());
  // Dropping LFs joins lines directly, so a value broken over two lines reads as one, with no
  // blank between the parts.
  for (char16_t c : text)
    if (c != u'\n') flat += c;
  Parser parser{owner, callback, {}};
  // Without a callback nothing is walked and no issues are reported.
  if (callback) parser.Parse(flat, 0);
  return parser.issues;
}

// Worked example: " a b = x y " gives key "ab" and value "x y". "=" alone gives an empty key and
// value and returns true; an empty item returns false.
bool SplitKeyValue(std::u16string_view item, std::u16string& key, std::u16string& value, bool* cut) {
  const std::size_t eq = item.find(u'=');
  if (eq == std::u16string_view::npos) {
    key.assign(item);
    value.clear();
  } else {
    key.assign(item.substr(0, eq));
    value.assign(item.substr(eq + 1));
  }
  RemoveBlanks(key);
  TrimLeftBlanks(value);
  TrimRightBlanks(value);
  bool wasCut = false;
  // After cutting, two long keys can become equal, and the later pair then replaces the earlier
  // one in the caller's map.
  if (key.size() > kMaxKeyValue) key.resize(kMaxKeyValue), wasCut = true;
  if (value.size() > kMaxKeyValue) value.resize(kMaxKeyValue), wasCut = true;
  if (cut) *cut = wasCut;
  return eq != std::u16string_view::npos || !item.empty();
}

bool FindMatchingBrace(std::u16string_view text, std::size_t& open, std::size_t& close) {
  open = text.find(u'{');
  close = std::u16string_view::npos;
  if (open == std::u16string_view::npos) return false;
  // Counts nesting from the first '{': each '{' adds one, each '}' removes one, and the '}' that
  // brings the count back to zero closes the block. Example: "x{a{b}}c" gives open 1 and close 6.
  long depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == u'{') ++depth;
    else if (text[i] == u'}' && --depth == 0) {
      close = i;
      break;
    }
  }
  return true;
}

void RemoveBlanks(std::u16string& s) { std::erase(s, kBlank); }

void TrimLeftBlanks(std::u16string& s) {
  const std::size_t first = s.find_first_not_of(kBlank);
  // An all-blank string becomes empty.
  s.erase(0, first == std::u16string::npos ? s.size() : first);
}

void TrimRightBlanks(std::u16string& s) {
  const std::size_t last = s.find_last_not_of(kBlank);
  s.erase(last == std::u16string::npos ? 0 : last + 1);
}

// Inner blanks are not merged: "1  2" gives "1", "" and "2".
std::vector<std::u16string> SplitTextList(std::u16string_view value) {
  std::u16string v(value);
  TrimLeftBlanks(v);
  TrimRightBlanks(v);
  std::vector<std::u16string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = v.find(kBlank, start);
    if (blank == std::u16string::npos) {
      items.push_back(v.substr(start));
      break;
    }
    items.push_back(v.substr(start, blank - start));
    start = blank + 1;
  }
  return items;
}

std::vector<float> SplitNumberList(std::u16string_view value) {
  std::vector<float> numbers;
  for (const std::u16string& item : SplitTextList(value)) numbers.push_back(static_cast<float>(ValueNumber(item)));
  return numbers;
}

// Example: {"a","b"} gives "a b ", which SplitTextList trims back to two items. An empty vector
// gives "", which splits into one empty item.
std::u16string JoinTextList(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (const std::u16string& item : items) {
    out += item;
    out += kBlank;
  }
  return out;
}

std::u16string JoinNumberList(const std::vector<float>& items) {
  std::u16string out;
  for (float item : items) {
    out += DoubleToWString(static_cast<double>(item));
    out += kBlank;
  }
  return out;
}

double ValueNumber(std::u16string_view value) { return plat::ParseDouble(value); }
int ValueWhole(std::u16string_view value) { return plat::ParseIntPrefix(value); }

float LayoutFraction(double value, bool* clamped) {
  if (value >= 0.0 && value <= 1.0) return static_cast<float>(value);
  if (clamped) *clamped = true;
  return value > 1.0 ? 1.0f : 0.0f;  // NaN and negative values give 0
}

bool IsFolderOrRoot(const std::u16string& path) {
  if (path.empty()) return false;
  return plat::IsDirectory(PathBytes(path));
}

bool IsWritableValue(std::u16string_view value) {
  // Example: "a b" passes, while " a", "x,y" and a value of 256 characters do not.
  if (value.size() > kMaxKeyValue) return false;
  for (char16_t c : value)
    if (c == u',' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n') return false;
  // Leading and trailing blanks would be trimmed away when read back.
  return value.empty() || (value.front() != kBlank && value.back() != kBlank);
}

}  // namespace ravik
