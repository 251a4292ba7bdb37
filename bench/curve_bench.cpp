// Channel curves: the product's organised computation against the literal per-point reference,
// one full channel (31 bands, both crossovers of order 8) and all eight channels of a profile.
// Run from a Release build.

#include <benchmark/benchmark.h>

#include <array>

#include "dspmath/ResponseMath.h"
#include "tests/dspmath/LiteralResponse.h"
#include "tuning/ModelHelpers.h"
#include "tuning/TuningProfile.h"

namespace {

// Every band and both filters in use, so that nothing is skipped as flat.
tuning::TuningProfile BusyProfile() {
  tuning::TuningProfile p;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    tuning::ChannelSettings& c = p.channels[ch];
    c.bypass = 0;
    c.crossover.hp.SetFs(40 + 10 * ch);
    // Types rotate through 1, 2 and 3, with the low-pass one step ahead: channel 0 gets 1 and 2,
    // channel 2 gets 3 and 1.
    c.crossover.hp.SetType(1 + ch % 3);
    c.crossover.hp.SetSlope(8);
    c.crossover.lp.SetFs(12000 - 500 * ch);
    c.crossover.lp.SetType(1 + (ch + 1) % 3);
    c.crossover.lp.SetSlope(8);
    int i = 0;
    for (tuning::EqBand& b : tuning::BandsOf(p, ch)) {
      // The remainder less 12 runs from -12 to 12, giving gains from -5.75 to 6.25 dB in steps of
      // 0.5. The added 0.25 keeps every gain off zero, which would make a band flat: band 0 of
      // channel 0 gets -5.75, band 1 gets -2.25.
      b.eqGain = static_cast<float>(((i * 7 + ch) % 25 - 12) * 0.5 + 0.25);
      // Factors run from 0.5 to 8.5, repeating after 17 bands.
      b.eqFactor = static_cast<float>(0.5 + ((i + ch) % 17) * 0.5);
      ++i;
    }
  }
  return p;
}

const tuning::TuningProfile& Profile() {
  // Built on the first call and then shared, so all benchmarks here work on identical settings and
  // later calls don't pay for filling the profile.
  static const tuning::TuningProfile profile = BusyProfile();
  return profile;
}

void BM_FullChannelLiteral(benchmark::State& state) {
  std::array<dspmath::PeakingBand, tuning::kMaxBands> storage;
  // Prepared before the loop, so only the response calculation is timed.
  const dspmath::ChannelCurveInput input = tuning::ChannelCurveInputOf(Profile(), 0, storage);
  std::array<double, dspmath::kCurvePoints> freq{}, total{};
  for (auto _ : state) {
    literal::ChannelResponseCurve(input, freq.data(), total.data());
    // The result is never read, so the compiler could otherwise drop the calculation; this pair
    // makes it treat the curve as used and written to memory on each pass.
    benchmark::DoNotOptimize(total.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullChannelLiteral)->Unit(benchmark::kMicrosecond);

void BM_FullChannel(benchmark::State& state) {
  dspmath::Curve freq{}, total{};
  for (auto _ : state) {
    // Starts from the profile, so turning the settings into the calculation's input is part of the
    // time, unlike in the literal benchmark.
    tuning::ComputeChannelCurve(Profile(), 0, freq, total);
    benchmark::DoNotOptimize(total.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullChannel)->Unit(benchmark::kMicrosecond);

void BM_EightChannelsLiteral(benchmark::State& state) {
  std::array<std::array<dspmath::PeakingBand, tuning::kMaxBands>, tuning::kChannelCount> storage;
  std::array<dspmath::ChannelCurveInput, tuning::kChannelCount> inputs;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch)
    inputs[ch] = tuning::ChannelCurveInputOf(Profile(), ch, storage[ch]);
  std::array<std::array<double, dspmath::kCurvePoints>, tuning::kChannelCount> freq{}, total{};
  for (auto _ : state) {
    // One iteration covers every channel, so the reported time is for the whole profile; divide by
    // the channel count to compare it with the single-channel run.
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      literal::ChannelResponseCurve(inputs[ch], freq[ch].data(), total[ch].data());
    }
    benchmark::DoNotOptimize(total.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EightChannelsLiteral)->Unit(benchmark::kMicrosecond);

void BM_EightChannels(benchmark::State& state) {
  std::array<dspmath::Curve, tuning::kChannelCount> freq{}, total{};
  for (auto _ : state) {
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) tuning::ComputeChannelCurve(Profile(), ch, freq[ch], total[ch]);
    benchmark::DoNotOptimize(total.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EightChannels)->Unit(benchmark::kMicrosecond);

// The same at each vector width the processor offers (bytes; 16 is what every x86-64 and ARM64
// processor has, the product takes the widest).
void BM_EightChannelsAtWidth(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  std::array<std::array<dspmath::PeakingBand, tuning::kMaxBands>, tuning::kChannelCount> storage;
  std::array<dspmath::ChannelCurveInput, tuning::kChannelCount> inputs;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch)
    inputs[ch] = tuning::ChannelCurveInputOf(Profile(), ch, storage[ch]);
  std::array<dspmath::Curve, tuning::kChannelCount> freq{}, total{};
  dspmath::Curve f{}, t{};
  // A trial call into scratch curves finds out whether this processor has the width. It must come
  // before the loop, where the return value is ignored and an unsupported width would be timed as
  // if it had done the work.
  if (!dspmath::ChannelResponseCurveAt(width, inputs[0], f, t)) {
    state.SkipWithError("this processor lacks the width");
    return;
  }
  for (auto _ : state) {
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) dspmath::ChannelResponseCurveAt(width, inputs[ch], freq[ch], total[ch]);
    benchmark::DoNotOptimize(total.data());
    benchmark::ClobberMemory();
  }
}
// Registers one run per width; 16, 32 and 64 bytes hold 2, 4 and 8 doubles.
BENCHMARK(BM_EightChannelsAtWidth)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
