// Peak search, signal-to-noise figure, levels, hit parade and speed estimate,
// driven with spectra written directly.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "receiver_fixture.h"

namespace quorvel::testing_rx {
namespace {

class Detection : public ReceiverFixture {
 protected:
  // Both spectra flat at `floor`, then the given (bin, value) pairs.
  void spectra(float floor, std::initializer_list<std::pair<int, float>> peaks) {
    arr.SmoothedSpectrum.fill(floor);
    arr.PlainSpectrum.fill(floor);
    arr.PeakMarks.fill(0.0f);
    for (auto [bin, value] : peaks) {
      arr.SmoothedSpectrum[static_cast<std::size_t>(bin)] = value;
      arr.PlainSpectrum[static_cast<std::size_t>(bin)] = value;
    }
  }
  // One block step with the smoothed spectrum peaking at `bin`.
  void block_at(int bin) {
    spectra(1.0f, {{bin, 50.0f}});
    tone_step(station.receiver);
  }
};

TEST_F(Detection, PeakSearch) {
  struct Case {
    const char* name;
    float floor;
    std::initializer_list<std::pair<int, float>> peaks;
    int peak;
  };
  const Case cases[] = {
      {"nothing above 0", 0.0f, {}, 0},
      {"flat: the first bin of the range", 1.0f, {}, 318},
      {"tie: the lower bin", 1.0f, {{400, 5.0f}, {410, 5.0f}}, 400},
      {"bin 317 is outside", 1.0f, {{317, 1000.0f}, {400, 2.0f}}, 400},
      {"bin 467 is outside", 1.0f, {{467, 1000.0f}, {466, 2.0f}}, 466},
      {"only outside bins", 0.0f, {{317, 1000.0f}, {467, 1000.0f}}, 0},
      {"both ends of the range", 0.0f, {{318, 3.0f}, {466, 4.0f}}, 466},
  };
  for (const Case& c : cases) {
    spectra(c.floor, c.peaks);
    detection_step(station.receiver);
    EXPECT_EQ(rx.PeakBin, c.peak) << c.name;
    EXPECT_EQ(rx.PlainPeakBin, c.peak) << c.name;
    EXPECT_EQ(arr.PeakMarks[static_cast<std::size_t>(c.peak)], 255.0f) << c.name;
  }
  // The two spectra are searched separately.
  spectra(1.0f, {{400, 9.0f}});
  arr.PlainSpectrum[420] = 20.0f;
  detection_step(station.receiver);
  EXPECT_EQ(rx.PeakBin, 400);
  EXPECT_EQ(rx.PlainPeakBin, 420);
}

TEST_F(Detection, HitParadeAcceptsAfterMoreThanTheMinimumRepeats) {
  for (int minimum : {3, 6}) {
    Station s;
    s.options.hitParadeMinimum = minimum;
    ReceiverArrays& a = *s.receiver.arrays;
    std::vector<int> hits, accepted;
    for (int block = 1; block <= 16; ++block) {
      a.SmoothedSpectrum.fill(1.0f);
      a.PlainSpectrum.fill(1.0f);
      a.SmoothedSpectrum[400] = 50.0f;
      tone_step(s.receiver);
      hits.push_back(s.receiver.HitCount);
      accepted.push_back(s.receiver.AcceptedToneBin);
    }
    if (minimum == 3) {
      // Accepted in the block of its fourth repeat (block 5), then the count
      // cycles 1, 2, 3, 4 -> 0.
      EXPECT_EQ(hits, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
      EXPECT_EQ(accepted, (std::vector<int>{0, 0, 0, 0, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400}));
    } else {
      EXPECT_EQ(hits, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1}));
      EXPECT_EQ(accepted[6], 0);
      EXPECT_EQ(accepted[7], 400);  // block 8, its seventh repeat
    }
  }
}

TEST_F(Detection, HitParadeIsNotResetByAChangeOfPeak) {
  for (int b = 0; b < 5; ++b) block_at(400);  // accepted at block 5
  block_at(400);
  block_at(400);
  EXPECT_EQ(rx.HitCount, 2);
  // Two repeats left over: the new tone is accepted after two of its own.
  block_at(403);
  EXPECT_EQ(rx.HitCount, 2);
  block_at(403);
  block_at(403);
  EXPECT_EQ(rx.AcceptedToneBin, 403);
  EXPECT_EQ(rx.PreviousToneBin, 403);
}

TEST_F(Detection, AlternatingPeaksAreNeverAccepted) {
  for (int b = 0; b < 40; ++b) block_at(b % 2 ? 403 : 400);
  EXPECT_EQ(rx.HitCount, 0);
  EXPECT_EQ(rx.AcceptedToneBin, 0);
  EXPECT_EQ(handedOn, "");
}

TEST_F(Detection, LevelsInBothForms) {
  // Signal 1 at bin 400, noise 1 at bin 1000: ratio 1 x 1.4 x 1.4.
  struct Case {
    bool active;
    int signalLevel;
    float snrReading;
    float snrDb;
  };
  for (const Case c : {Case{false, 112, 11.0f / 3, 5.8451f}, Case{true, 400, 0.55f, 5.3996f}}) {
    Station s;
    s.callMode.active = c.active;
    ReceiverArrays& a = *s.receiver.arrays;
    a.SmoothedSpectrum.fill(0.0f);
    a.SmoothedSpectrum[400] = 1.0f;
    a.SmoothedSpectrum[1000] = 1.0f;
    detection_step(s.receiver);
    EXPECT_EQ(s.receiver.SignalLevel.load(), c.signalLevel) << "active " << c.active;
    EXPECT_FLOAT_EQ(s.receiver.SnrReading.load(), c.snrReading) << "active " << c.active;
    EXPECT_NEAR(s.receiver.SnrDb, c.snrDb, 1e-3) << "active " << c.active;
  }
}

TEST_F(Detection, NoNoiseTakesTheFloor) {
  // An all-zero spectrum and a spectrum with nothing but the signal bins.
  for (bool signalOnly : {false, true}) {
    Station s;
    ReceiverArrays& a = *s.receiver.arrays;
    a.SmoothedSpectrum.fill(0.0f);
    if (signalOnly) a.SmoothedSpectrum[400] = 5.0f;
    for (int b = 0; b < 40; ++b) detection_step(s.receiver);
    EXPECT_FLOAT_EQ(s.receiver.SnrDb, -80.0f) << signalOnly;
    // Rises towards 350 + 216 and stops where truncation stalls it; the
    // squelch stays closed.
    EXPECT_EQ(s.receiver.SignalLevel.load(), 564) << signalOnly;
  }
}

TEST_F(Detection, SignalLevelTruncatesTheDecibelsBeforeScaling) {
  // A steady SnrDb of -10.5: the target is 350 - 2.7 x (-10) = 377.
  arr.SmoothedSpectrum.fill(0.0f);
  arr.SmoothedSpectrum[400] = static_cast<float>(std::pow(10.0, -10.5 / 20) / 1.96);
  arr.SmoothedSpectrum[1000] = 1.0f;
  rx.SignalLevel = 460;  // where the display confines it
  for (int b = 0; b < 30; ++b) detection_step(station.receiver);
  EXPECT_NEAR(rx.SnrDb, -10.5f, 1e-4);
  EXPECT_EQ(rx.SignalLevel.load(), 377);
  // From below, truncation toward zero stalls it two short.
  rx.SignalLevel = 0;
  for (int b = 0; b < 30; ++b) detection_step(station.receiver);
  EXPECT_EQ(rx.SignalLevel.load(), 375);
  // The display writes a confined value back; the recurrence continues from it.
  rx.SignalLevel = 460;
  detection_step(station.receiver);
  EXPECT_EQ(rx.SignalLevel.load(), (920 + 27 + 350) / 3);
}

TEST_F(Detection, SnrAverageIsKeptWhileNotActive) {
  arr.SmoothedSpectrum.fill(0.0f);
  arr.SmoothedSpectrum[400] = 1.0f;
  arr.SmoothedSpectrum[1000] = 1.0f;
  station.callMode.active = true;
  detection_step(station.receiver);
  const float kept = rx.SnrAverage;
  EXPECT_FLOAT_EQ(kept, 1.96f * 0.95f);
  station.callMode.active = false;
  for (int b = 0; b < 5; ++b) detection_step(station.receiver);
  EXPECT_EQ(rx.SnrAverage, kept);
  station.callMode.active = true;
  detection_step(station.receiver);
  EXPECT_FLOAT_EQ(rx.SnrAverage, (kept + 1.96f) * 0.95f);
}

TEST_F(Detection, SpeedEstimateAveragesRunLengths) {
  auto plain_at = [&](int bin) {
    spectra(1.0f, {{400, 50.0f}});
    arr.PlainSpectrum[static_cast<std::size_t>(bin)] = 60.0f;
    detection_step(station.receiver);
  };
  plain_at(420);  // a change from bin 0: a run of none counts 2
  EXPECT_FLOAT_EQ(rx.SpeedEstimate.load(), 0.2f);
  for (int b = 0; b < 7; ++b) plain_at(420);  // 8 blocks on 420 in all
  EXPECT_EQ(rx.RunLength, 7);
  plain_at(430);
  EXPECT_FLOAT_EQ(rx.SpeedEstimate.load(), (9 * 0.2f + 7) / 10);
  plain_at(440);  // a run of one block contributes 2
  EXPECT_FLOAT_EQ(rx.SpeedEstimate.load(), (9 * ((9 * 0.2f + 7) / 10) + 2) / 10);
  EXPECT_EQ(rx.RunLength, 0);
}

}  // namespace
}  // namespace quorvel::testing_rx
