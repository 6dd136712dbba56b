// The VGA adapter in its 640 x 480 16-colour planar mode.
//
// Video memory is four 64 KiB bit planes at segment A000h, 80 bytes a row, pixel x of a
// byte in bit 7 - (x & 7). The program reaches it the way it reaches the real adapter:
// it sets the sequencer map mask, the graphics controller's read map select, mode and bit
// mask registers, then reads and writes bytes at offsets into the segment. A read loads the
// four latches and returns the byte of the plane that read map select names. A write
// combines the CPU byte (write mode 0) or the colour in its low four bits (write mode 2)
// with the latches under the bit mask, and stores into the planes enabled by the map mask.
//
// Only what the program uses is emulated: no rotate, no set/reset, no logical functions, no
// write mode 3 and no read mode 1. Setting any of them is counted (UnemulatedUseCount), and the
// tests check that the count stays 0, so a later use is noticed instead of drawing wrong
// pixels.
//
// The four planes of one address sit together in one 32-bit word (plane p in byte p), and
// the register writes are turned into expanded 32-bit masks at once, so every memory access
// is a few mask operations. The presenter reads the planes through `PlaneWords`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vga {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kBytesPerRow = 80;
constexpr uint32_t kPlaneBytes = 65536;
constexpr uint16_t kSegment = 0xA000;

// Port I/O on the registers the program uses: 3C4h/3C5h (sequencer index/data; index 2 is
// the map mask) and 3CEh/3CFh (graphics controller; index 4 read map select, 5 mode,
// 8 bit mask). Other ports and indices are accepted and ignored.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// Convenience forms of the register writes (what `outportb(0x3C4, 2); outportb(0x3C5, m)`
// does).
void SetMapMask(uint8_t mask);    // planes enabled for writing, bits 0..3
void SetReadMap(uint8_t plane);   // plane returned by reads, 0..3
void SetWriteMode(uint8_t mode);  // 0 or 2
void SetBitMask(uint8_t mask);    // bits of each byte that writes may change
void ResetRegisters();            // map mask 15, read map 0, write mode 0, bit mask FFh

uint8_t MapMask();
uint8_t ReadMap();
uint8_t WriteMode();
uint8_t BitMask();

// One byte at A000h:offset (offset < 65536).
uint8_t Read(uint32_t offset);
void Write(uint32_t offset, uint8_t value);

// String moves to and from video memory, as `rep movsb` with the current registers:
// ReadBytes reads `count` bytes of the selected plane (the latches end up holding the last
// address read); WriteBytes writes `count` CPU bytes (each through the write logic above).
// These are the whole-byte plane copies of the canvas and the windows.
void ReadBytes(uint32_t offset, uint8_t* dest, size_t count);
void WriteBytes(uint32_t offset, const uint8_t* source, size_t count);
// One row of all four planes in one pass, as the canvas moves picture rows. WritePlaneRows
// does what the four writes `SetMapMask(1 << p); WriteBytes(offset, planes[p], count)` do
// for p = 0..3 (a null plane writes zero bytes), and leaves the map mask at 8 as they do;
// ReadPlaneRows does what `SetReadMap(p); ReadBytes(offset, planes[p], count)` does for each
// plane that is not null, leaving read map select and the latches as the last of them.
void WritePlaneRows(uint32_t offset, const uint8_t* const planes[4], size_t count);
void ReadPlaneRows(uint32_t offset, uint8_t* const planes[4], size_t count);
// The same for `rows` screen rows one under another: row r at offset + r * kBytesPerRow, its
// plane rows at planes[p] + r * stride (null planes stay null). They leave video memory, the
// registers, the latches and the change count as the `rows` single-row calls would.
void WritePlaneBlock(uint32_t offset, const uint8_t* const planes[4], size_t stride, size_t count,
                     int rows);
void ReadPlaneBlock(uint32_t offset, uint8_t* const planes[4], size_t stride, size_t count,
                    int rows);

// The vector paths of the row and block transfers, narrowest first. The widest the processor
// has is used; LimitRowPath narrows the choice (the tests check each path against the others)
// and returns the path now in use.
enum class RowPath { kPlain, kSse2, kSsse3, kAvx2, kAvx512 };
RowPath LimitRowPath(RowPath widest);
// Writes one value to `count` consecutive bytes (`rep stosb`).
void FillBytes(uint32_t offset, uint8_t value, size_t count);

// Pixel-level access for the graphics library and the presenter, bypassing the registers.
uint8_t PixelAt(int x, int y);  // colour index 0..15, 0 outside the screen
void SetPixelDirect(int x, int y, uint8_t colour);

// The planes, one 32-bit word per address, plane p in bits 8p..8p+7.
const uint32_t* PlaneWords();
uint32_t* MutablePlaneWords();  // for the graphics library; call MarkChanged() after writing

// A counter that grows whenever video memory, the DAC or the palette registers change;
// the presenter compares it to decide whether a frame needs to be shown.
uint64_t ChangeCount();
void MarkChanged();

// Clears video memory and resets the registers (mode set).
void Reset();

// How often, since the process started, the registers were set to something the adapter does
// not emulate: write mode 3, read mode 1, a non-zero set/reset, enable set/reset or data rotate
// (rotate count and logical function) value. Mode sets do not clear it.
uint64_t UnemulatedUseCount();
void ClearUnemulatedUseCount();  // for the test that sets them on purpose
// What the host prints at the end of a run, followed by the count, when it is not 0; the
// end-to-end tests fail on it.
constexpr char kUnemulatedUseReport[] =
    "TSYE: VGA features used that the adapter does not emulate: ";

}  // namespace vga
