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

}  // namespace screen_text
