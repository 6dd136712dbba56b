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
// The path is chosen once, at the first frame: the AVX2 one where the processor has it, the
// plain one otherwise. Both give the same bytes.
void RenderFrame(uint32_t* rgb, bool with_pointer);

// For the tests and the benchmarks: one frame by the path named. kVector falls back to the
// plain path where the processor has no AVX2 (VectorPathAvailable says which).
enum class Path { kPlain, kVector };
void RenderFrameBy(Path path, uint32_t* rgb, bool with_pointer);
bool VectorPathAvailable();

}  // namespace presenter
