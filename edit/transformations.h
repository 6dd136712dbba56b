// The Edit menu's transformations of a rectangular floating selection: Invert, the flips, the
// three rotations, Scale and Smudge. They change the selection's own picture (through row
// address and write row, so pictures in EMS and XMS work) and show it at once; the document's
// picture changes when the selection is dropped and the screen stored. True when they did
// their work.
#pragma once

#include <cstdint>

bool InvertSelection();
bool FlipSelectionHorizontally();
bool FlipSelectionVertically();
bool RotateSelection90();  // counter-clockwise; the result is as wide as the selection was tall
bool RotateSelection180();
bool RotateSelection270();  // clockwise
bool ScaleSelection();      // asks for the factors first
bool SmudgeSelection();

struct ImageBuffer;

// The computations on capture buffers, for the commands above and the benchmarks. Each fills
// `result` (allocated by the caller, of the size given) from `source`, which it leaves as it
// was; false (or, for Scale, -1 without its column table and 0 without its scratch rows) when
// its working memory cannot be had.
// A quarter turn: `result` is as wide as `source` is tall. Counter-clockwise its pixel
// (y, w - 1 - x) is the source's (x, y); clockwise its pixel (h - 1 - y, x).
bool QuarterTurn(ImageBuffer* source, ImageBuffer* result, bool clockwise);
// `result` of the source's size: each pixel moved at most one column left or one row down.
bool Smudge(ImageBuffer* source, ImageBuffer* result);
// `result` of the source's size: its pixel (w - 1 - x, h - 1 - y) is the source's (x, y).
bool HalfTurn(ImageBuffer* source, ImageBuffer* result);
// Mirrors every row of `picture` in place: pixel w - 1 - x becomes pixel x.
bool MirrorRows(ImageBuffer* picture);
// `result` is width x fx by height x fy, truncated; nearest neighbours.
int Scale(ImageBuffer* source, ImageBuffer* result, double fx, double fy);

// For the tests: the computations use vectors of at most `bytes` bytes (64, 32 or 16; the
// default is the widest the processor has).
void LimitVectorBytes(int bytes);

// Smudge's generator, never reseeded by the program: its state, and its next bit as Smudge
// draws it (per pixel first the column bit, then the row bit). For replaying a smudge.
uint32_t SmudgeGeneratorState();
void SetSmudgeGeneratorState(uint32_t state);
int NextSmudgeBit();
