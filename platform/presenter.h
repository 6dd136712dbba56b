// Turning the emulated screen into what a monitor shows: the planes through the palette
// registers and the DAC as 8-bit RGB, with the mouse pointer composed on top when it is
// visible. Video memory itself never holds the pointer.
#pragma once

#include <cstdint>

namespace presenter {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// Writes kFrameWidth * kFrameHeight pixels, 0x00RRGGBB, row 0 first. With `with_pointer`,
// the pointer's screen mask is ANDed and its cursor mask XORed with the colour indices of
// the 16 x 16 pixels at (position - hot spot), clipped to the screen.
void RenderFrame(uint32_t* rgb, bool with_pointer);

}  // namespace presenter
