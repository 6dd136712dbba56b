// The graphics library the program links: its EGA/VGA driver in the 640 x 480 16-colour
// mode, drawing into the emulated planes (platform/vga.h).
//
// Coordinates are screen pixels, corners inclusive, clipped to the screen. Images made by
// getimage are: 16-bit width - 1, 16-bit height - 1, then for each row the bytes of
// plane 3, 2, 1 and 0, each (width + 7) / 8 bytes long, pixel 0 in bit 7.
//
// The library draws straight into the planes and leaves the adapter's registers as the
// program set them.
#pragma once

#include <cstdint>

// Drivers and modes as detectgraph reports them.
enum GraphicsDriver { DETECT = 0, VGA = 9 };
enum GraphicsMode { VGAHI = 2 };
enum GraphicsResult { grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grInvalidDriver = -4 };
// putimage operations and setwritemode modes.
enum PutOperation { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum FillPattern { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum LineStyle { SOLID_LINE = 0 };
enum LineThickness { NORM_WIDTH = 1, THICK_WIDTH = 3 };

// The EGA/VGA driver linked into the program; registerbgidriver accepts it and returns a
// driver number >= 0, anything else gives grInvalidDriver.
extern const char kEgaVgaDriver[];
int registerbgidriver(const void* driver);
// DETECT-style detection: VGA/VGAHI when the host can show a screen, otherwise
// *driver = grNotDetected.
void detectgraph(int* driver, int* mode);
void initgraph(int* driver, int* mode, const char* path);
int graphresult();  // the last result, then reset to grOk
void closegraph();
bool GraphicsActive();  // between a successful initgraph and closegraph

int getmaxx();  // 639
int getmaxy();  // 479

void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);  // only SOLID_FILL and EMPTY_FILL are drawn
void setlinestyle(int style, unsigned pattern, int thickness);  // solid lines, 1 or 3 wide
void setwritemode(int mode);  // COPY_PUT or XOR_PUT: how lines and rectangles are drawn

void bar(int left, int top, int right, int bottom);  // filled, no outline, fill colour
void rectangle(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void drawpoly(int point_count, const int* points);  // x, y pairs; a polyline
void putpixel(int x, int y, int colour);
unsigned getpixel(int x, int y);

// Bytes getimage needs for the rectangle: 4 + 4 * ((width + 7) / 8) * height, or 0xFFFF
// when that does not fit in 16 bits (such an image cannot be grabbed in one piece).
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* image);
void putimage(int left, int top, const void* image, int operation);
