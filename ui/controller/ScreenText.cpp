/*
 * Turns values into display text from the arguments alone, without reading the model or a widget.
 * Volume can return a language key instead of finished text, while Formatted expects text already
 * resolved.
 */
#include "ui/controller/ScreenText.h"

#include <cmath>

namespace screen_text {

QString Volume(int sliderValue, int sliderMin, int wholeDb) {
  if (sliderValue <= sliderMin) return QStringLiteral("${off}");
  return QString::asprintf("%ddB", wholeDb);
}

QString Delay(float delayMs, int unit) {
  const auto us = static_cast<int64_t>(static_cast<double>(delayMs) * 1000.0);
  switch (unit) {
    case kCm:
      // A delay of 1 ms is 1000 us: 1000 * 519 / 15 / 1000 = 34.6, shown as 35 cm; in inches 13.6
      // becomes 14.
      return QString::asprintf("%d cm", static_cast<int>(std::lround(static_cast<double>(us) * 519.0 / 15.0 / 1000.0)));
    case kInch:
      return QString::asprintf("%d in", static_cast<int>(std::lround(static_cast<double>(us) * 204.0 / 15.0 / 1000.0)));
    default:
      return QString::asprintf("%.3f ms", static_cast<double>(delayMs));
  }
}

QString Hz(int hz) {
  return QString::asprintf("%dHz", hz);
}

QString Formatted(const QString& text, const QStringList& args) {
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('%') || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar f = text[i + 1];
    if (f == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
    } else if (f == QLatin1Char('d') || f == QLatin1Char('s')) {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      // An unknown field such as "%x" stays as written: the "%" is copied here, the "x" on the
      // next turn.
      out += c;
    }
  }
  return out;
}

}  // namespace screen_text
