/*
 * Saves the two kinds of screen to files, each call building its whole output in memory before a
 * file is opened. The graphics path renders one frame and hands it to the PNG writer; the text
 * path turns the console's cells into two parallel texts and writes them in turn. Failure comes
 * back as false.
 */
#include "host/shot.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/presenter.h"

namespace shot {

bool WritePng(const char* path, const uint32_t* rgb, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // Widening before multiplying keeps the product out of int arithmetic.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    // Red goes first: 0x00FF8040 becomes the bytes FF, 80, 40.
    bytes[3 * i] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
  }
  png_image image{};
  // libpng's simplified API needs a zeroed structure with its version set.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_file(&image, path, 0, bytes.data(), width * 3, nullptr) != 0;
  png_image_free(&image);
  return written;
}

bool WriteGraphicsScreen(const char* path) {
  std::vector<uint32_t> frame(static_cast<size_t>(presenter::kFrameWidth) *
                              presenter::kFrameHeight);
  presenter::RenderFrame(frame.data(), false);
  return WritePng(path, frame.data(), presenter::kFrameWidth, presenter::kFrameHeight);
}

bool WriteTextScreen(const char* path) {
  std::string characters, attributes;
  const console::Cell* cells = console::Cells();
  for (int row = 0; row < console::kRows; ++row) {
    for (int column = 0; column < console::kColumns; ++column) {
      const console::Cell& cell = cells[row * console::kColumns + column];
      characters += cell.character ? static_cast<char>(cell.character) : ' ';
      static const char kHex[] = "0123456789ABCDEF";
      // High nibble first, so 0x1F becomes "1F".
      attributes += kHex[cell.attribute >> 4];
      attributes += kHex[cell.attribute & 15];
    }
    characters += '\n';
    attributes += '\n';
  }
  std::string attribute_path = std::string(path) + ".attr";
  for (const auto& [file_path, text] :
       {std::pair{std::string(path), &characters}, std::pair{attribute_path, &attributes}}) {
    // Binary mode keeps each '\n' a single byte.
    std::FILE* file = std::fopen(file_path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(text->data(), 1, text->size(), file) == text->size();
    // Closing comes before testing `written`, so a short write still releases the file; buffered
    // data can also fail here.
    if (std::fclose(file) != 0 || !written) return false;
  }
  return true;
}

}  // namespace shot
