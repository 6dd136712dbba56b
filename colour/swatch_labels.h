// The labels that mark the current colours on colour swatches: "FORE" on the foreground
// colour, "BACK" on the background colour, "F/B" on a colour that is both.
#pragma once

#include <cstdint>

// The label of `colour`, or null when it is neither current colour.
const char* SwatchLabel(uint16_t colour);
// The label as a monochrome picture (1 bits where the 8 x 8 glyphs have ink), allocated from
// the far heap for the caller to free; null when the colour has no label or memory is short.
// The Colour menu's overlay provider.
uint8_t* SwatchLabelPicture(uint16_t colour);
