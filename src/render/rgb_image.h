#pragma once
// A plain 8-bit RGB image, rows top to bottom, and its PNG writer (libpng).

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, row-major

  RgbImage() = default;
  RgbImage(int w, int h)
      : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {}

  void set(int x, int y, std::uint32_t colour);  // colour 0x00BBGGRR (red in the low byte)
  [[nodiscard]] std::uint32_t get(int x, int y) const;
};

// Writes the image as an 8-bit RGB PNG through platform/replace_file.h. Returns false (and leaves
// no partial file) on failure.
[[nodiscard]] bool writePng(const std::string& path, const RgbImage& image);

}  // namespace pelorin
