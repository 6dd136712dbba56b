// The PC speaker's square wave, as an audio device asks for it.
//
// The program switches the speaker on and off at moments of the host's clock; the device asks
// for whole buffers of samples whenever it likes, several in a row when it starts and ahead of
// time after that. So the samples are the speaker of a little while ago: each buffer goes on
// from where the last ended, a few buffers behind the clock, and a switch lands on the sample
// of its own moment. A tone then sounds exactly as long as the program kept the speaker on
// (the error beep's 5 ms are 5 ms, not a whole buffer), a few buffers late. While the speaker
// is quiet the lag is set afresh with each buffer; a device that was stopped for a while starts
// again at the oldest switch it has not played, so a tone made meanwhile is still heard whole.
//
// Not thread-safe: the caller serialises Switch and Render (the audio device's lock).
#pragma once

#include <cstdint>

class SpeakerWave {
 public:
  explicit SpeakerWave(int rate) : rate_(rate) {}

  // The speaker plays frequency_hz from at_us on (0: silent). Moments are expected in order.
  void Switch(uint64_t at_us, uint32_t frequency_hz);
  // The next `count` samples, asked for at now_us.
  void Render(uint64_t now_us, int16_t* samples, int count);
  // Forgets where the device was: its next buffer starts afresh (a device opened again).
  void Restart() { started_ = false; }

  static constexpr int16_t kLevel = 2500;

 private:
  struct Change {
    uint64_t at_us;
    uint32_t frequency_hz;
  };
  static constexpr int kQueueLength = 64;
  // How many buffers the samples lag behind the clock: more than a device asks for at once.
  static constexpr uint64_t kLagBuffers = 3;
  // A device further behind the clock than this has stopped; it starts again near the clock.
  static constexpr uint64_t kMostLagUs = 250000;

  void Anchor(uint64_t now_us, uint64_t span_us);
  void ApplyChangesUntil(uint64_t t_us);

  int rate_;
  Change queue_[kQueueLength] = {};
  int head_ = 0;
  int queued_ = 0;
  uint32_t frequency_hz_ = 0;  // what plays at next_us_
  uint64_t phase_ = 0;
  bool high_ = false;
  bool started_ = false;
  uint64_t next_us_ = 0;  // the clock's moment of the next sample
};
