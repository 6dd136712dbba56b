#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/speaker_wave.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBuffer = 512;
constexpr uint64_t kBufferUs = uint64_t{kBuffer} * 1000000 / kRate;

struct Switch {
  uint64_t at_us;
  uint32_t frequency_hz;
};

// What a device hears: it asks for `burst` buffers at once at start_us, then one buffer each
// buffer's time, until until_us; the program's switches happen at their moments in between.
std::vector<int16_t> Play(const std::vector<Switch>& switches, uint64_t start_us, int burst,
                          uint64_t until_us) {
  SpeakerWave wave(kRate);
  std::vector<int16_t> heard;
  std::vector<uint64_t> asks(static_cast<size_t>(burst), start_us);
  for (uint64_t t = start_us + kBufferUs; t < until_us; t += kBufferUs) asks.push_back(t);
  size_t next_switch = 0;
  int16_t buffer[kBuffer];
  for (uint64_t ask : asks) {
    while (next_switch < switches.size() && switches[next_switch].at_us <= ask) {
      wave.Switch(switches[next_switch].at_us, switches[next_switch].frequency_hz);
      ++next_switch;
    }
    wave.Render(ask, buffer, kBuffer);
    heard.insert(heard.end(), buffer, buffer + kBuffer);
  }
  return heard;
}

// The lengths, in samples, of the stretches of sound.
std::vector<int> Tones(const std::vector<int16_t>& heard) {
  std::vector<int> tones;
  int length = 0;
  for (int16_t sample : heard) {
    if (sample != 0) {
      ++length;
    } else if (length > 0) {
      tones.push_back(length);
      length = 0;
    }
  }
  if (length > 0) tones.push_back(length);
  return tones;
}

int Samples(uint64_t microseconds) { return static_cast<int>(microseconds * kRate / 1000000); }

TEST(SpeakerWave, AToneLastsAsLongAsTheSpeakerWasOnWhereverTheDevicesBuffersFall) {
  const uint64_t lengths_us[] = {5000, 30000, 100000};
  const int bursts[] = {1, 3};
  for (uint64_t length_us : lengths_us) {
    for (int burst : bursts) {
      // The tone starts at every point of a buffer's time.
      for (uint64_t phase_us = 0; phase_us < kBufferUs; phase_us += 1300) {
        const uint64_t on_us = 1000000 + 50000 + phase_us;
        const auto tones =
            Tones(Play({{on_us, 220}, {on_us + length_us, 0}}, 1000000, burst, 1400000));
        ASSERT_EQ(tones.size(), 1u) << length_us << " us, burst " << burst << ", +" << phase_us;
        EXPECT_NEAR(tones[0], Samples(length_us), 1)
            << length_us << " us, burst " << burst << ", +" << phase_us;
      }
    }
  }
}

TEST(SpeakerWave, ATonePlayedBeforeTheDeviceFirstAsksIsHeardWhole) {
  // The device opened with the tone and asks for its first buffer only after the tone ended.
  for (uint64_t late_us : {1000u, 20000u, 60000u, 200000u}) {
    const auto tones = Tones(Play({{1000000, 220}, {1005000, 0}}, 1005000 + late_us, 1, 1600000));
    ASSERT_EQ(tones.size(), 1u) << late_us;
    EXPECT_NEAR(tones[0], Samples(5000), 1) << late_us;
  }
}

TEST(SpeakerWave, TonesKeepTheirLengthsAndTheSilenceBetweenThem) {
  const auto heard =
      Play({{1100000, 440}, {1105000, 0}, {1115000, 880}, {1135000, 0}}, 1000000, 3, 1400000);
  const auto tones = Tones(heard);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0], Samples(5000), 1);
  EXPECT_NEAR(tones[1], Samples(20000), 1);
  const auto first = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
  const auto gap_start = first + tones[0];
  const auto second = std::find_if(gap_start, heard.end(), [](int16_t s) { return s != 0; });
  EXPECT_NEAR(second - gap_start, Samples(10000), 1);
}

TEST(SpeakerWave, SwitchesFasterThanTheQueueHoldsEndInTheLastState) {
  // 301 switches 20 us apart, all between two buffers: far more than the queue keeps. The
  // last one switches the speaker on.
  std::vector<Switch> switches;
  for (int i = 0; i <= 300; ++i) {
    switches.push_back({1100000 + 20u * static_cast<uint64_t>(i), i % 2 == 0 ? 880u : 0u});
  }
  EXPECT_NE(Play(switches, 1000000, 1, 1300000).back(), 0);
  switches.push_back({1106100, 0});  // and off after the burst
  EXPECT_EQ(Play(switches, 1000000, 1, 1300000).back(), 0);
}

TEST(SpeakerWave, TheSquareWaveHasTheSpeakersFrequency) {
  // One second of 441 Hz: 882 level changes, 50 samples apart.
  const auto heard = Play({{1100000, 441}, {2100000, 0}}, 1000000, 1, 2300000);
  int changes = 0;
  int16_t last = 0;
  for (int16_t sample : heard) {
    if (sample != 0 && last != 0 && sample != last) ++changes;
    if (sample != 0) {
      EXPECT_EQ(std::abs(sample), SpeakerWave::kLevel);
    }
    last = sample;
  }
  EXPECT_NEAR(changes, 881, 1);
}

}  // namespace
