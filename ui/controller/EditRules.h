#pragma once

#include <QString>

// How the controller reads what a user typed and steps values by key or wheel. Whatever the
// text, the results are finite numbers: text that is not a number reads as 0.
namespace edit_rules {

// The leading decimal number of a text ("2.5 dB" gives 2.5); 0 when the text does not start
// with one (after blanks), and for numbers too long to be finite.
double LeadingNumber(const QString& text);

// A typed frequency: with "K" or "k", 1000 x the integer before the letter plus 100 x the digit
// after it (2k5 gives 2500, 2K gives 2000); otherwise the leading integer.
int64_t TypedFrequency(const QString& text);

// The next point up or down of the logarithmic grid of 200 steps from 20 Hz to 20000 Hz.
int FreqStep(int freq, bool up);

}  // namespace edit_rules
