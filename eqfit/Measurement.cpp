/*
 * Turns the text of a measurement or target export into a curve sorted by frequency, and reads
 * levels off such a curve. ReadResponse takes trimmed lines from SplitTextLines, cuts each into
 * fields and tries each field as a number; a line with fewer than two numbers is a comment or
 * header, the rest are data rows. The levels gather in a map keyed by frequency, which sorts the
 * rows and merges duplicates before they are copied out. ResponseAt depends on that rising order
 * for its search.
 */
#include "eqfit/Measurement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "eqfit/TextLines.h"

namespace eqfit {

namespace {

// The cast matters: tolower is undefined for negative values, which UTF-8 bytes above 0x7F are
// where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Empty fields are kept so that column numbers still match the header: "20;;80" gives three
// fields, the middle one empty.
std::vector<std::string> SplitOn(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = s.find(sep, start);
    std::string_view f = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    out.emplace_back(f);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The fields of a row. Semicolons separate when present; otherwise white space, unless the
// commas separate ("20,80.5,1.2" or "20, 80.5"): then a comma in a number is a decimal mark only
// between white-space separated fields ("63,8 -3,2").
std::vector<std::string> Fields(std::string_view line) {
  // Tested first, so in "63,5;-3,2" the commas stay inside the fields as decimal marks.
  if (line.find(';') != std::string_view::npos) return SplitOn(line, ';');
  std::vector<std::string> ws;
  {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      const size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      if (i > start) ws.emplace_back(line.substr(start, i - start));
    }
  }
  const bool commas = line.find(',') != std::string_view::npos;
  if (!commas) return ws;
  // A comma at the edge of a piece shows that it separates: "20, 80.5" falls into "20," and
  // "80.5". Pieces are never empty, so front() and back() are valid.
  const bool trailingComma =
      std::any_of(ws.begin(), ws.end(), [](const std::string& t) { return t.back() == ',' || t.front() == ','; });
  const bool commaAndPoint = line.find('.') != std::string_view::npos;
  // "63,8 -3,2" returns here as two fields; "20,80" is a single piece and is split at its comma
  // below.
  if (ws.size() >= 2 && !trailingComma && !commaAndPoint) return ws;
  return SplitOn(line, ',');
}

std::optional<double> Number(const std::string& field) {
  std::string f = field;
  // Quoted CSV fields.
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  double v = 0.0;
  if (!ParseListNumber(f, false, v) || !std::isfinite(v)) {
    // Scientific notation, as some programs write frequencies ("2.0e+01").
    char* end = nullptr;
    const std::string plain = [&] {
      std::string s = f;
      std::replace(s.begin(), s.end(), ',', '.');
      return s;
    }();
    if (plain.empty()) return std::nullopt;
    v = std::strtod(plain.c_str(), &end);
    if (end == plain.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    // Plain notation that ParseListNumber turned down stays rejected even if strtod can read it;
    // the fallback is for exponents, so "2.0e+01" gives 20.
    if (plain.find_first_of("eE") == std::string::npos) return std::nullopt;
  }
  return v;
}

}  // namespace

bool ReadResponse(std::string_view bytes, Response& response, ReadError& error) {
  response = Response{};
  error = ReadError{};
  const std::vector<std::string> lines = SplitTextLines(bytes);
  // Column choice from a CSV header: frequency and level columns by name.
  int freqCol = 0, levelCol = 1;
  bool header = false;
  // Keeping sum and count lets duplicates average in one pass, whatever the order of the rows.
  std::map<double, std::pair<double, int>> points;  // hz -> (sum, count)
  size_t rows = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // '*' and '#' begin comments; a line in quotes is a comment too unless it holds a row
    // (quoted CSV fields), which the numbers below decide.
    if (line.empty() || line.front() == '*' || line.front() == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    std::vector<std::optional<double>> values;
    for (const auto& f : fields) values.push_back(Number(f));
    const size_t numeric = static_cast<size_t>(std::count_if(values.begin(), values.end(), [](const auto& v) { return v.has_value(); }));
    if (numeric < 2) {
      // A quoted remark must not use up the one chance to read a header.
      if (line.front() == '"' && line.find(',') == std::string::npos) continue;
      // A header: look for the named columns once, before the data.
      if (!header && rows == 0) {
        // A later match replaces an earlier one: "freq,phase,spl" sets columns 0 and 2. Without a
        // match the defaults 0 and 1 stand.
        for (size_t i = 0; i < fields.size(); ++i) {
          const std::string name = Lower(fields[i]);
          if (name.rfind("freq", 0) == 0) freqCol = static_cast<int>(i);
          if (name == "raw" || name.rfind("spl", 0) == 0 || name.rfind("magnitude", 0) == 0 || name.rfind("db", 0) == 0)
            levelCol = static_cast<int>(i);
        }
        header = true;
      }
      continue;
    }
    ++rows;
    const auto at = [&](int col) -> std::optional<double> {
      return col >= 0 && static_cast<size_t>(col) < values.size() ? values[static_cast<size_t>(col)] : std::nullopt;
    };
    std::optional<double> hz = at(freqCol), db = at(levelCol);
    if (!hz || !db) {
      // The first two numeric columns.
      std::vector<double> nums;
      for (const auto& v : values)
        if (v) nums.push_back(*v);
      // Both elements exist, since rows with fewer than two numbers were passed over above.
      hz = nums[0];
      db = nums[1];
    }
    // Frequencies must be above zero because ResponseAt takes logarithms of their ratios.
    if (*hz <= 0.0 || *hz > 1e6 || std::fabs(*db) > 1000.0) continue;
    auto& slot = points[*hz];
    slot.first += *db;
    ++slot.second;
  }
  // The map iterates in rising order. 100 Hz listed at 80 and 82 dB comes out once, at 81 dB.
  for (const auto& [hz, acc] : points) {
    response.hz.push_back(hz);
    response.db.push_back(acc.first / acc.second);
  }
  if (response.hz.size() < 2) {
    error = ReadError{0, "", "fewer than two usable points (frequency and level)"};
    response = Response{};
    return false;
  }
  // With sorted points the two ends decide: a curve wholly below or wholly above the range is
  // refused.
  if (response.hz.back() < 20.0 || response.hz.front() > 20000.0) {
    error = ReadError{0, "", "no frequencies between 20 Hz and 20 kHz"};
    response = Response{};
    return false;
  }
  return true;
}

double ResponseAt(const Response& r, double hz) {
  if (r.hz.empty()) return 0.0;
  if (hz <= r.hz.front()) return r.db.front();
  if (hz >= r.hz.back()) return r.db.back();
  // The two clamps above leave hz strictly inside the curve, so i has a point on both sides.
  const size_t i = static_cast<size_t>(std::upper_bound(r.hz.begin(), r.hz.end(), hz) - r.hz.begin());
  const double f0 = r.hz[i - 1], f1 = r.hz[i];
  // Between 100 Hz at 0 dB and 400 Hz at 6 dB, 200 Hz is halfway in octaves: t is 0.5 and the
  // result 3 dB.
  const double t = std::log(hz / f0) / std::log(f1 / f0);
  return r.db[i - 1] + t * (r.db[i] - r.db[i - 1]);
}

}  // namespace eqfit
