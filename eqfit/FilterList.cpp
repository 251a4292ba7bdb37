/*
 * Turns the text of a filter list into a FilterList, gives the gain of its graphic curves at a
 * frequency, and writes a filter back out as a line. ReadFilterList sorts each line by its first
 * word: filter and graphic lines go to their own readers, preamps are summed on the spot, and
 * other non-blank lines are kept in ignored with a reason. The readers split a line into tokens
 * and leave number spelling to ParseListNumber. Tokens are views, so the string they came from has
 * to outlive them. The first line that fails fills the ReadError and ends the read.
 */
#include "eqfit/FilterList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "eqfit/TextLines.h"

namespace eqfit {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast is needed for UTF-8 text: toupper is undefined for negative values other than EOF,
  // and bytes above 127 are negative where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix);
}

bool IEndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && IEquals(s.substr(s.size() - suffix.size()), suffix);
}

// False for empty text, so ParseListNumber rejects a group with no digits before its mark, as in
// "1 ,5".
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct TypeInfo {
  const char* name;
  FilterKind kind;
  int order;
  bool needsGain;
  // When set, a token between the type and the first keyword is read as the shelf slope; for other
  // types such a token is an error.
  bool takesSlope;
};

constexpr TypeInfo kTypes[] = {
    {"PK", FilterKind::kPeaking, 2, true, false},     {"PEQ", FilterKind::kPeaking, 2, true, false},
    {"MODAL", FilterKind::kPeaking, 2, true, false},  {"LS", FilterKind::kLowShelf, 2, true, true},
    {"LSC", FilterKind::kLowShelf, 2, true, true},    {"HS", FilterKind::kHighShelf, 2, true, true},
    {"HSC", FilterKind::kHighShelf, 2, true, true},   {"HP", FilterKind::kHighPass, 2, false, false},
    {"HPQ", FilterKind::kHighPass, 2, false, false},  {"HP1", FilterKind::kHighPass, 1, false, false},
    {"LP", FilterKind::kLowPass, 2, false, false},    {"LPQ", FilterKind::kLowPass, 2, false, false},
    {"LP1", FilterKind::kLowPass, 1, false, false},   {"NO", FilterKind::kNotch, 2, false, false},
    {"AP", FilterKind::kAllPass, 2, false, false},    {"BP", FilterKind::kBandPass, 2, false, false},
};

// Compares whole names, so "LS" does not match "LSC". The pointer goes into the static table and
// stays valid; null means the name is unknown.
const TypeInfo* FindType(std::string_view name) {
  for (const TypeInfo& t : kTypes)
    if (IEquals(name, t.name)) return &t;
  return nullptr;
}

// Other programs' commands that may share the file: read past, never followed.
constexpr const char* kOtherCommands[] = {"Channel", "Include", "Device", "Delay",   "Copy",   "Eval",  "Stage",
                                          "If",      "ElseIf",  "Else",   "EndIf",   "Convolution", "Loudness"};

// Splits at spaces (tabs and no-break spaces were made spaces by NormaliseLine).
std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string Join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

ReadError ErrorAt(int line, const std::string& text, std::string message) {
  return ReadError{line, text, std::move(message)};
}

// Reads the value after a keyword: the tokens up to the unit (which may be glued to the last
// digits, "100Hz"). Stops at the next keyword when the unit is left out.
struct Cursor {
  // Held by reference: the vector must outlive the cursor. ReadFilterLine indexes the same vector
  // with i, so both always agree on the position.
  const std::vector<std::string_view>& t;
  size_t i = 0;
  bool Done() const { return i >= t.size(); }
};

bool IsKeyword(std::string_view tok) {
  return IEquals(tok, "Fc") || IEquals(tok, "Gain") || IEquals(tok, "Q") || IEquals(tok, "BW");
}

// Collects tokens and parses them joined with spaces, so "1 000 Hz" becomes "1 000" and then 1000.
// Gives nullopt when no token is left or the text is no number; the cursor may have moved even
// then.
std::optional<double> ReadValue(Cursor& c, std::string_view unit, bool thousandsPoint) {
  std::vector<std::string_view> parts;
  while (!c.Done()) {
    std::string_view tok = c.t[c.i];
    if (!unit.empty() && IEquals(tok, unit)) {
      ++c.i;
      break;
    }
    // The keyword is not consumed, so the caller finds it next: in "Fc 100 Gain -3 dB" the value
    // is 100 and Gain is read as its own key.
    if (IsKeyword(tok) && !parts.empty()) break;
    ++c.i;
    if (!unit.empty() && IEndsWith(tok, unit) && tok.size() > unit.size()) {
      parts.push_back(tok.substr(0, tok.size() - unit.size()));
      break;
    }
    parts.push_back(tok);
    // A value without a unit is one token, unless thousands groups follow ("1 000").
    if (unit.empty()) break;
  }
  double v = 0.0;
  if (parts.empty() || !ParseListNumber(Join(parts), thousandsPoint, v)) return std::nullopt;
  return v;
}

// Also returns true for lines that are off or of type None, which go to ignored; false comes only
// with error filled. The filter is appended after the last check, so a failing line leaves nothing
// half-read in the list.
bool ReadFilterLine(int lineNo, const std::string& text, std::string_view rest, FilterList& list, ReadError& error) {
  // rest: everything after "Filter [N]" (a colon may follow).
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  const std::vector<std::string_view> tokens = Tokens(rest);
  Cursor c{tokens};
  // Tested before the type is looked up, so a switched-off line with an unknown type or unreadable
  // values does not fail the whole file.
  if (!c.Done() && IEquals(tokens[0], "OFF")) {
    list.ignored.push_back({lineNo, text, "switched off"});
    return true;
  }
  if (!c.Done() && IEquals(tokens[0], "ON")) ++c.i;
  if (c.Done()) {
    error = ErrorAt(lineNo, text, "no filter type");
    return false;
  }
  const std::string_view typeTok = tokens[c.i++];
  if (IEquals(typeTok, "None")) {
    list.ignored.push_back({lineNo, text, "no filter"});
    return true;
  }
  const TypeInfo* type = FindType(typeTok);
  if (type == nullptr) {
    error = ErrorAt(lineNo, text, "unknown filter type '" + std::string(typeTok) + "'");
    return false;
  }
  ListedFilter f;
  f.line = lineNo;
  f.text = text;
  f.typeName = Upper(typeTok);
  f.kind = type->kind;
  f.order = type->order;
  // "LS 6dB" loses its unit by the suffix cut; in "LSC 12 dB" the unit is a token of its own and
  // is skipped at the end. A keyword here means no slope was given, and slopeDb stays 0.
  if (type->takesSlope && !c.Done() && !IsKeyword(tokens[c.i])) {
    // "LS 6dB", "LSC 12 dB"
    std::string_view tok = tokens[c.i];
    if (IEndsWith(tok, "dB")) tok.remove_suffix(2);
    double slope = 0.0;
    if (!ParseListNumber(tok, false, slope) || slope <= 0.0) {
      error = ErrorAt(lineNo, text, "cannot read the shelf slope");
      return false;
    }
    f.slopeDb = slope;
    ++c.i;
    if (!c.Done() && IEquals(tokens[c.i], "dB")) ++c.i;
  }
  bool hasFc = false;
  bool hasGain = false;
  // Keys may come in any order. A repeated key overwrites the earlier value, and since Q and BW
  // set the same field, the later of the two wins.
  while (!c.Done()) {
    const std::string_view key = tokens[c.i++];
    if (IEquals(key, "Fc")) {
      // Only frequencies take a point before three digits as a thousands mark: "1.250" is 1250
      // here but 1.25 as a gain or Q.
      const auto v = ReadValue(c, "Hz", true);
      if (!v || *v <= 0.0) {
        error = ErrorAt(lineNo, text, "cannot read the frequency");
        return false;
      }
      f.freqHz = *v;
      hasFc = true;
    } else if (IEquals(key, "Gain")) {
      const auto v = ReadValue(c, "dB", false);
      if (!v) {
        error = ErrorAt(lineNo, text, "cannot read the gain");
        return false;
      }
      f.gainDb = *v;
      hasGain = true;
    } else if (IEquals(key, "Q")) {
      const auto v = ReadValue(c, "", false);
      if (!v || *v <= 0.0) {
        error = ErrorAt(lineNo, text, "cannot read the Q");
        return false;
      }
      f.q = *v;
      f.hasQ = true;
    } else if (IEquals(key, "BW")) {
      if (!c.Done() && IEquals(tokens[c.i], "Oct")) ++c.i;
      const auto v = ReadValue(c, "", false);
      if (!v || *v <= 0.0 || *v > 20.0) {
        error = ErrorAt(lineNo, text, "cannot read the bandwidth in octaves");
        return false;
      }
      f.q = QOfBandwidth(*v);
      f.hasQ = true;
    } else {
      error = ErrorAt(lineNo, text, "unexpected '" + std::string(key) + "'");
      return false;
    }
  }
  if (!hasFc) {
    error = ErrorAt(lineNo, text, "no frequency (Fc)");
    return false;
  }
  if (type->needsGain && !hasGain) {
    error = ErrorAt(lineNo, text, "no gain");
    return false;
  }
  // Other kinds may leave the width out; they keep the Butterworth default with hasQ false.
  if (f.kind == FilterKind::kPeaking && !f.hasQ) {
    error = ErrorAt(lineNo, text, "no Q or bandwidth");
    return false;
  }
  // Also catches results the checks on single values let through: a bandwidth of 0.001 octaves is
  // positive, but gives a Q of about 1443.
  if (!std::isfinite(f.freqHz) || !std::isfinite(f.gainDb) || !std::isfinite(f.q) || f.freqHz > 1e6 ||
      std::fabs(f.gainDb) > 200.0 || f.q > 1000.0) {
    error = ErrorAt(lineNo, text, "a value out of any sensible range");
    return false;
  }
  list.filters.push_back(std::move(f));
  return true;
}

bool ReadGraphicLine(int lineNo, const std::string& text, std::string_view rest, FilterList& list, ReadError& error) {
  GraphicCurve curve;
  curve.line = lineNo;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(';', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::vector<std::string_view> t = Tokens(rest.substr(start, end - start));
    // After a trailing semicolon start equals the size, and the empty last piece is skipped below.
    // Without one, start lands one past the size and the loop ends.
    start = end + 1;
    if (t.empty()) continue;
    // The gain is the last token; the frequency may come in thousands groups before it.
    double hz = 0.0, db = 0.0;
    // The list is not empty here, so end() - 1 is valid. "1 000 -1.5" gives the parts "1" and
    // "000", read as 1000 Hz, and the gain -1.5.
    const std::vector<std::string_view> freqParts(t.begin(), t.end() - 1);
    if (t.size() < 2 || !ParseListNumber(Join(freqParts), true, hz) || !ParseListNumber(t.back(), false, db) ||
        hz <= 0.0 || hz > 1e6 || std::fabs(db) > 200.0) {
      error = ErrorAt(lineNo, text, "cannot read the graphic curve point '" + Join(t) + "'");
      return false;
    }
    curve.points.emplace_back(hz, db);
  }
  if (curve.points.empty()) {
    error = ErrorAt(lineNo, text, "a graphic curve without points");
    return false;
  }
  // GraphicGainAt takes the outer points from front and back and bisects between them, so the
  // order is required. Points at the same frequency stay in the order written.
  std::stable_sort(curve.points.begin(), curve.points.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  list.graphic.push_back(std::move(curve));
  return true;
}

}  // namespace

std::string ReadError::Describe() const {
  std::string out;
  if (line > 0) out = "line " + std::to_string(line) + ": ";
  out += message;
  if (!text.empty()) out += ": " + text;
  return out;
}

// One octave gives p = 2 and a Q of 1.414; two octaves give 2 / 3 = 0.667. The divisor goes to
// zero with the width, so octaves must be above 0, which ReadFilterLine checks first.
double QOfBandwidth(double octaves) {
  const double p = std::pow(2.0, octaves);
  return std::sqrt(p) / (p - 1.0);
}

// Strips the sign, checks the space groups, reduces the marks to one decimal point, then converts.
// value is written only on success.
bool ParseListNumber(std::string_view text, bool thousandsPoint, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 64) return false;
  std::string s;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // Digit groups separated by spaces: the first of one to three digits, the others of three
  // (the last may carry the decimals).
  {
    const std::vector<std::string_view> groups = Tokens(text);
    if (groups.empty()) return false;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups.size() > 1) {
        std::string_view digits = groups[g];
        // The last group is measured up to its first mark: "1 250,5" checks "250" and joins to
        // "1250,5", while "10 00" is rejected.
        if (g + 1 == groups.size()) digits = digits.substr(0, digits.find_first_of(".,"));
        const bool ok = IsDigits(digits) && (g == 0 ? digits.size() <= 3 : digits.size() == 3);
        if (!ok) return false;
      }
      s += groups[g];
    }
  }
  const size_t comma = s.rfind(',');
  const size_t point = s.rfind('.');
  const size_t commas = static_cast<size_t>(std::count(s.begin(), s.end(), ','));
  const size_t points = static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
  std::string plain;
  auto dropAll = [&](char sep) {
    for (char ch : s)
      if (ch != sep) plain += ch;
  };
  if (commas > 0 && points > 0) {
    // Both: the last one is the decimal mark, the other separates thousands.
    const char decimal = comma > point ? ',' : '.';
    const char thousands = decimal == ',' ? '.' : ',';
    // "1.250,5" and "1,250.5" both become 1250.5, the later mark being the decimal one. That mark
    // may occur only once.
    if ((decimal == ',' ? commas : points) != 1) return false;
    dropAll(thousands);
    if (decimal == ',') std::replace(plain.begin(), plain.end(), ',', '.');
  } else if (commas > 0) {
    // A lone comma is decimal even when thousandsPoint is set, so "1,250" is 1.25.
    if (commas != 1) return false;
    plain = s;
    std::replace(plain.begin(), plain.end(), ',', '.');
  } else if (points > 0) {
    // "8.000" or "12.500.000" in a frequency: thousands; elsewhere a decimal point.
    bool grouped = thousandsPoint;
    if (grouped) {
      size_t prev = 0;
      size_t pos = s.find('.');
      // "12.500.000" passes with "12", "500" and "000" and becomes 12500000. "100.5" fails on its
      // one-digit group and falls back to a decimal point.
      grouped = pos >= 1 && pos <= 3 && IsDigits(s.substr(0, pos));
      while (grouped && pos != std::string::npos) {
        const size_t next = s.find('.', pos + 1);
        const std::string_view group = std::string_view(s).substr(pos + 1, (next == std::string::npos ? s.size() : next) - pos - 1);
        grouped = group.size() == 3 && IsDigits(group);
        prev = pos;
        pos = next;
      }
      (void)prev;
    }
    if (grouped) {
      dropAll('.');
    } else {
      if (points != 1) return false;
      plain = s;
    }
  } else {
    plain = s;
  }
  if (plain.empty() || plain.front() == '.' || plain.back() == '.') {
    // Lets ".5" and "5." through, but not a lone point.
    if (plain.size() < 2) return false;
  }
  // from_chars would also take exponents, "inf" and "nan"; only digits and points may reach it.
  for (char ch : plain)
    if (!((ch >= '0' && ch <= '9') || ch == '.')) return false;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || ptr != plain.data() + plain.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

// Both outputs are reset first. After a failure the list still holds what came before the bad
// line, so check the result before using it.
bool ReadFilterList(std::string_view bytes, FilterList& list, ReadError& error) {
  list = FilterList{};
  error = ReadError{};
  const std::vector<std::string> lines = SplitTextLines(bytes);
  bool any = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    // Counted before blank lines are skipped, so the number matches the file.
    const int lineNo = static_cast<int>(n) + 1;
    const std::string& text = lines[n];
    if (text.empty()) continue;
    any = true;
    std::string_view s(text);
    if (s.front() == '#' || s.front() == ';' || IStartsWith(s, "//")) {
      list.ignored.push_back({lineNo, text, "comment"});
      continue;
    }
    if (IStartsWith(s, "Filter")) {
      // "Filter 3: ON ...", "Filter: ON ...", "Filter 3 ON ..." look like filters; a header
      // such as "Filter Settings file" does not.
      std::string_view rest = s.substr(6);
      size_t i = 0;
      while (i < rest.size() && rest[i] == ' ') ++i;
      while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
      std::string_view after = rest.substr(i);
      while (!after.empty() && after.front() == ' ') after.remove_prefix(1);
      // For "Filter 3: ON PK" the rest after the number starts with the colon. "Filter Settings
      // file" leaves "Settings file", fits none of the forms, and ends up in ignored.
      const bool looksLikeFilter =
          (!after.empty() && after.front() == ':') || IStartsWith(after, "ON ") || IStartsWith(after, "OFF");
      if (looksLikeFilter) {
        if (!ReadFilterLine(lineNo, text, after, list, error)) return false;
        continue;
      }
    }
    if (IStartsWith(s, "Preamp")) {
      std::string_view rest = s.substr(6);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        const std::vector<std::string_view> t = Tokens(rest);
        Cursor c{t};
        const auto v = ReadValue(c, "dB", false);
        // A cursor that is not done means words follow the unit, which makes the line unreadable.
        if (!v || !c.Done() || std::fabs(*v) > 200.0) {
          error = ErrorAt(lineNo, text, "cannot read the preamp");
          return false;
        }
        list.preampDb += *v;
        ++list.preampLines;
        continue;
      }
    }
    if (IStartsWith(s, "GraphicEQ")) {
      std::string_view rest = s.substr(9);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (!rest.empty() && rest.front() == ':') {
        if (!ReadGraphicLine(lineNo, text, rest.substr(1), list, error)) return false;
        continue;
      }
    }
    bool command = false;
    for (const char* name : kOtherCommands) {
      const std::string_view k(name);
      // The colon must follow the name, so the order of the table does not matter: "ElseIf:"
      // tested against "Else" leaves "If:" and does not match.
      if (IStartsWith(s, k)) {
        std::string_view rest = s.substr(k.size());
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == ':') {
          command = true;
          list.ignored.push_back(
              {lineNo, text, IEquals(k, "Include") ? "another file, not followed" : "a command this tool does not apply"});
          break;
        }
      }
    }
    if (!command) list.ignored.push_back({lineNo, text, "not a filter"});
  }
  // Only a file of nothing but blank lines fails here; one with comments alone succeeds without
  // filters.
  if (!any) {
    error = ErrorAt(0, "", "the file is empty");
    return false;
  }
  return true;
}

double GraphicGainAt(const FilterList& list, double hz) {
  double sum = 0.0;
  for (const GraphicCurve& c : list.graphic) {
    const auto& p = c.points;
    if (p.empty()) continue;
    if (hz <= p.front().first) {
      sum += p.front().second;
      continue;
    }
    if (hz >= p.back().first) {
      sum += p.back().second;
      continue;
    }
    // Finds the first point above hz. The two checks before put hz strictly between the outer
    // points, so the iterator is neither begin nor end and the point before it exists.
    const auto it = std::upper_bound(p.begin(), p.end(), hz, [](double f, const auto& pt) { return f < pt.first; });
    const auto& hi = *it;
    const auto& lo = *(it - 1);
    if (hi.first <= lo.first) {
      sum += hi.second;
      continue;
    }
    // With points at 100 Hz, 0 dB and 400 Hz, 6 dB, 200 Hz gives t = log 2 / log 4 = 0.5 and so 3
    // dB.
    const double t = std::log(hz / lo.first) / std::log(hi.first / lo.first);
    sum += lo.second + t * (hi.second - lo.second);
  }
  return sum;
}

std::string FormatFilterLine(int number, const ListedFilter& f) {
  auto num = [](double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return std::string(buf);
  };
  // Whole hertz where the frequency is whole, else two decimals.
  const double rounded = std::round(f.freqHz);
  // Two decimals also keep the text readable by ReadFilterLine: three digits after the point, as
  // in "1.234", would be taken for thousands.
  const std::string fc = std::fabs(f.freqHz - rounded) < 1e-9 ? num(rounded, 0) : num(f.freqHz, 2);
  std::string out = "Filter " + std::to_string(number) + ": ON " + f.typeName + " Fc " + fc + " Hz";
  const bool gainTaken = f.kind == FilterKind::kPeaking || f.kind == FilterKind::kLowShelf ||
                         f.kind == FilterKind::kHighShelf;
  if (gainTaken) out += " Gain " + num(f.gainDb, 1) + " dB";
  // A default Q is left out, so the line does not claim a value that was never given. A bandwidth
  // comes back as its Q: one octave is written "Q 1.4142".
  if (f.hasQ) out += " Q " + num(f.q, 4);
  return out;
}

}  // namespace eqfit
