#pragma once

#include <QString>
#include <QStringList>

// The texts the controller writes into the main window's fields.
namespace screen_text {

enum DelayUnit { kMs = 0, kCm = 1, kInch = 2 };

// A volume: "${off}" when its slider stands at the minimum, otherwise the whole dB with "%ddB".
QString Volume(int sliderValue, int sliderMin, int wholeDb);

// A delay in the delay unit: "%.3f ms"; "%d cm" and "%d in" of the whole microseconds scaled
// to the 15 ms maximum (519 cm, 204 in), rounded half away from zero.
QString Delay(float delayMs, int unit);

// "%dHz", "%d", "%.2f", "%.1f".
QString Hz(int hz);

// A language text with printf-style fields ("%d", "%s") filled in order from args and "%%"
// written as "%". The text comes from a language file: it is never handed to printf itself,
// and fields beyond args stay empty.
QString Formatted(const QString& text, const QStringList& args);

}  // namespace screen_text
