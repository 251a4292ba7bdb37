#pragma once

#include <cmath>
#include <cstdint>

// Value encodings shared by the commands and the replies. Multi-byte integers go high byte first.
//
// The model keeps gains, Q values and delays as float. Multiplied out for the wire, a float such
// as 2.3 dB or 0.021 ms lands just below a whole number of steps, and plain truncation would drop
// a step the user never saw. So each value is first taken as the tool shows it (0.1 dB for a band
// gain, 0.01 for a Q, 1 us for a delay, 0.01 dB for a trim) and the truncating rule of the
// protocol is applied to that exact decimal; C's integer division and remainder truncate toward
// zero as the rule does.
namespace device::wire {

inline void PutU16(uint8_t* out, unsigned value) {
  out[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
  out[1] = static_cast<uint8_t>(value & 0xFF);
}

inline unsigned GetU16(const uint8_t* in) {
  return (static_cast<unsigned>(in[0]) << 8) | in[1];
}

// The value in whole units of 1/scale, rounded to the nearest as the tool shows it.
inline long long Shown(double value, double scale) {
  return std::llround(value * scale);
}

// EQ gain: g = trunc(gain + 18), t = trunc((gain + 18) * 10) mod 10.
inline void EncodeEqGain(uint8_t* out, float gain) {
  const long long tenths = Shown(gain, 10) + 180;
  out[0] = static_cast<uint8_t>(tenths / 10);
  out[1] = static_cast<uint8_t>(tenths % 10);
}

// EQ Q: the integer part, then the tenths digit (trunc(Q * 10) mod 256 mod 10). Replies carry
// hundredths instead; the processor takes tenths in commands.
inline void EncodeEqQ(uint8_t* out, float q) {
  const long long hundredths = Shown(q, 100);
  out[0] = static_cast<uint8_t>(hundredths / 100);
  out[1] = static_cast<uint8_t>(((hundredths / 10) % 256) % 10);
}

// Delay: whole ms, then the thousandths as 16 bits ((trunc(delay * 1000) mod 65536) mod 1000).
inline void EncodeDelay(uint8_t* out, float delayMs) {
  const long long micro = Shown(delayMs, 1000);
  out[0] = static_cast<uint8_t>(micro / 1000);
  PutU16(out + 1, static_cast<unsigned>(((micro % 65536) % 1000) & 0xFFFF));
}

// Trim: whole dB truncated toward zero, as a signed byte.
inline uint8_t EncodeTrim(float trimDb) {
  return static_cast<uint8_t>(static_cast<int8_t>(Shown(trimDb, 100) / 100));
}

inline float DecodeEqQ(uint8_t whole, uint8_t hundredths) {
  return static_cast<float>(whole + hundredths / 100.0);
}
inline float DecodeEqGain(uint8_t g, uint8_t tenths) {
  return static_cast<float>(g + tenths / 10.0 - 18.0);
}
inline float DecodeDelay(const uint8_t* in) {
  return static_cast<float>(in[0] + GetU16(in + 1) / 1000.0);
}
inline float DecodeNoise(uint8_t a, uint8_t tenths) {
  return static_cast<float>((a - 100) + tenths / 10.0);
}

}  // namespace device::wire
