// A one-page PDF file: the picture as one image filling a page of the picture's own size at
// 75, 100, 150 or 300 dots an inch. A colour picture comes as rows of red, green and blue bytes
// and is stored as a DeviceRGB image; a one-plane picture as a one-bit DeviceGray image (a set
// bit white). The image data is written as the rows arrive, so that no picture-sized buffer is
// needed; the image object comes last and the cross-reference table follows it. A page that
// ends early (a cancelled job) is completed with white rows, so the file is always whole.
#include "drivers/printers/output.h"

namespace {

constexpr uint16_t kResolutions[] = {75, 100, 150, 300};
constexpr const char* kModeNames[] = {"PDF 75 DPI", "PDF 100 DPI", "PDF 150 DPI", "PDF 300 DPI",
                                      nullptr};
constexpr int kObjects = 5;

struct State {
  const TsyePrinterHost* host = nullptr;
  printer_output::Output out;
  uint32_t offsets[kObjects + 1] = {};
  uint32_t row_bytes = 0;
  uint16_t height = 0;
  uint16_t rows = 0;  // received so far
};
State state;

void Bind(const TsyePrinterHost* services) { state.host = services; }

void Text(const char* text) { printer_output::PutText(state.out, text); }
void Number(uint32_t value) { printer_output::PutNumber(state.out, value); }

// `dots` at `dpi` in points with two decimals, written to `text` (at least 16 bytes).
void FormatPoints(char* text, uint32_t dots, uint32_t dpi) {
  const uint32_t hundredths = (dots * 7200u + dpi / 2) / dpi;
  char digits[12];
  int n = 0;
  for (uint32_t value = hundredths; n < 3 || value; value /= 10)
    digits[n++] = static_cast<char>('0' + value % 10);
  int at = 0;
  while (n > 2) text[at++] = digits[--n];
  text[at++] = '.';
  text[at++] = digits[1];
  text[at++] = digits[0];
  text[at] = '\0';
}

uint32_t Length(const char* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

void BeginObject(int number) {
  state.offsets[number] = printer_output::Position(state.out);
  Number(static_cast<uint32_t>(number));
  Text(" 0 obj\n");
}

void Start(uint16_t width, uint16_t height, uint16_t bytes_per_row, const uint8_t*, const char*,
           uint16_t planes, uint16_t mode) {
  state.out = printer_output::Output();
  state.out.host = state.host;
  state.height = height;
  state.rows = 0;
  const bool colour = planes > 1;
  state.row_bytes = colour ? 3u * width : bytes_per_row;
  const uint16_t dpi = kResolutions[mode < 4 ? mode : 0];

  char page_width[16], page_height[16];
  FormatPoints(page_width, width, dpi);
  FormatPoints(page_height, height, dpi);
  Text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  BeginObject(1);
  Text("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  BeginObject(2);
  Text("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  BeginObject(3);
  Text("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
  Text(page_width);
  Text(" ");
  Text(page_height);
  Text("] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>\nendobj\n");

  // The contents: the image scaled to the page.
  const uint32_t contents_length =
      Length("q  0 0  0 0 cm /Im0 Do Q\n") + Length(page_width) + Length(page_height);
  BeginObject(4);
  Text("<< /Length ");
  Number(contents_length);
  Text(" >>\nstream\nq ");
  Text(page_width);
  Text(" 0 0 ");
  Text(page_height);
  Text(" 0 0 cm /Im0 Do Q\nendstream\nendobj\n");

  BeginObject(5);
  Text("<< /Type /XObject /Subtype /Image /Width ");
  Number(width);
  Text(" /Height ");
  Number(height);
  Text(colour ? " /ColorSpace /DeviceRGB /BitsPerComponent 8"
              : " /ColorSpace /DeviceGray /BitsPerComponent 1");
  Text(" /Length ");
  Number(state.row_bytes * height);
  Text(" >>\nstream\n");
}

void Rows(const uint8_t* row) {
  if (state.rows >= state.height) return;
  printer_output::PutBytes(state.out, row, state.row_bytes);
  ++state.rows;
}

void EndPage(const char*, uint16_t) {
  for (; state.rows < state.height; ++state.rows)
    for (uint32_t i = 0; i < state.row_bytes; ++i) printer_output::Put(state.out, 0xFF);
  Text("\nendstream\nendobj\n");
  const uint32_t table = printer_output::Position(state.out);
  Text("xref\n0 ");
  Number(kObjects + 1);
  Text("\n0000000000 65535 f \n");
  for (int i = 1; i <= kObjects; ++i) {
    char entry[21] = "0000000000 00000 n \n";
    uint32_t value = state.offsets[i];
    for (int digit = 9; digit >= 0; --digit, value /= 10)
      entry[digit] = static_cast<char>('0' + value % 10);
    Text(entry);
  }
  Text("trailer\n<< /Size ");
  Number(kObjects + 1);
  Text(" /Root 1 0 R >>\nstartxref\n");
  Number(table);
  Text("\n%%EOF\n");
  printer_output::Flush(state.out);
}

void Finish() { printer_output::Flush(state.out); }

}  // namespace

extern const TsyePrinterDriver kPdfDriver = {Start,      Rows,       Finish, EndPage, Bind,
                                             "PDF file", kModeNames, 0xFFFF, 1,       2};
