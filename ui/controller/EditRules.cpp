/*
 * Stateless helpers that turn field text into numbers and step a frequency along a logarithmic
 * grid. The text readers do not clamp to a control's range, so callers check that themselves,
 * while FreqStep keeps its result on the grid.
 */
#include "ui/controller/EditRules.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/ControlUI.h"

namespace edit_rules {

double LeadingNumber(const QString& text) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  QString digits;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) digits += text[i++];
  bool seenDot = false;
  bool seenDigit = false;
  for (; i < n; ++i) {
    const QChar c = text[i];
    // isDigit also accepts digits of other scripts; the ASCII test ends the number at them.
    if (c.unicode() < 128 && c.isDigit()) {
      seenDigit = true;
    } else if (c == u'.' && !seenDot) {
      seenDot = true;
    } else {
      break;
    }
    digits += c;
  }
  if (!seenDigit) return 0.0;
  const double v = digits.toDouble();
  return std::isfinite(v) ? v : 0.0;
}

int64_t TypedFrequency(const QString& text) {
  // A missing letter gives -1, so the larger index is the one present; when both occur, the
  // earlier one counts.
  const int k = static_cast<int>(std::max(text.indexOf(u'k'), text.indexOf(u'K')));
  const int kAt = text.indexOf(u'k') >= 0 && text.indexOf(u'K') >= 0
                      ? static_cast<int>(std::min(text.indexOf(u'k'), text.indexOf(u'K')))
                      : k;
  if (kAt < 0) return LeadingInt(text);
  const int64_t thousands = LeadingInt(text.left(kAt));
  const int64_t hundreds = LeadingInt(text.mid(kAt + 1, 1));
  return thousands * 1000 + hundreds * 100;
}

int FreqStep(int freq, bool up) {
  constexpr double kSteps = 200.0;
  const double lo = std::log10(20.0);
  const double span = std::log10(20000.0) - lo;
  const double f = std::max(1, freq);
  // Truncated to a grid index: 1000 gives 113, and up moves to 114, which is 1026.
  const int r = static_cast<int>((std::log10(f) - lo) * kSteps / span);
  const auto at = [&](int t) { return static_cast<int>(std::lround(std::pow(10.0, lo + span * t / kSteps))); };
  const int t = up ? std::min(r + 1, 200) : std::max(r - 1, 0);
  const int result = at(t);
  // Low grid points can round to the same integer: 21 up lands on 21 again, so a second step gives
  // 22.
  if (result != freq) return result;
  return at(up ? std::min(r + 2, 200) : std::max(r - 2, 0));
}

}  // namespace edit_rules
