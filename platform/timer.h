// The timer and the PC speaker.
#pragma once

#include <cstdint>

namespace timer {

void Delay(uint32_t milliseconds);  // waits, polling the host; virtual time headless
uint32_t ClockMs();                 // milliseconds since the machine started
uint32_t BiosTicks();               // 18.2 Hz ticks since midnight, as DOS's clock sees them
void Sound(uint32_t frequency_hz);  // speaker on (a square wave in the window host)
void NoSound();
uint32_t SpeakerFrequency();  // 0 while off

}  // namespace timer
