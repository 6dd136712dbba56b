#include "host/speaker_wave.h"

void SpeakerWave::Switch(uint64_t at_us, uint32_t frequency_hz) {
  if (queued_ == kQueueLength) {
    // A program switching faster than the device plays: the oldest switch takes effect now.
    frequency_hz_ = queue_[head_].frequency_hz;
    head_ = (head_ + 1) % kQueueLength;
    --queued_;
  }
  queue_[(head_ + queued_) % kQueueLength] = {at_us, frequency_hz};
  ++queued_;
}

void SpeakerWave::Anchor(uint64_t now_us, uint64_t span_us) {
  const uint64_t lag_us = kLagBuffers * span_us;
  next_us_ = now_us > lag_us ? now_us - lag_us : 0;
  if (queued_ > 0 && queue_[head_].at_us < next_us_) {
    const uint64_t oldest_us = now_us > kMostLagUs ? now_us - kMostLagUs : 0;
    next_us_ = queue_[head_].at_us > oldest_us ? queue_[head_].at_us : oldest_us;
  }
  started_ = true;
}

void SpeakerWave::ApplyChangesUntil(uint64_t t_us) {
  while (queued_ > 0 && queue_[head_].at_us <= t_us) {
    frequency_hz_ = queue_[head_].frequency_hz;
    head_ = (head_ + 1) % kQueueLength;
    --queued_;
  }
}

void SpeakerWave::Render(uint64_t now_us, int16_t* samples, int count) {
  if (count <= 0) return;
  const auto rate = static_cast<uint64_t>(rate_);
  const uint64_t span_us = static_cast<uint64_t>(count) * 1000000 / rate;
  const bool quiet = frequency_hz_ == 0 && queued_ == 0;
  if (!started_ || quiet || next_us_ + kMostLagUs < now_us) Anchor(now_us, span_us);
  if (next_us_ + span_us > now_us) {
    // The device asks further ahead than the lag allows for: what the speaker does then is not
    // known yet, so this buffer is silence and the samples fall one buffer further behind.
    for (int i = 0; i < count; ++i) samples[i] = 0;
    return;
  }
  for (int i = 0; i < count; ++i) {
    ApplyChangesUntil(next_us_ + static_cast<uint64_t>(i) * 1000000 / rate);
    if (frequency_hz_ == 0) {
      samples[i] = 0;
      continue;
    }
    // Two level changes per period.
    phase_ += 2ull * frequency_hz_;
    while (phase_ >= rate) {
      phase_ -= rate;
      high_ = !high_;
    }
    samples[i] = high_ ? kLevel : static_cast<int16_t>(-kLevel);
  }
  next_us_ += span_us;
}
