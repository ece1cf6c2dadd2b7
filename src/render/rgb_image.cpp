/*
 * Stores and reads the pixels of a packed 8-bit RGB image, and writes it as a PNG. set and get
 * clip coordinates. writePng checks the buffer size, encodes through libpng into a file
 * replacement and commits that replacement only after the encode succeeds.
 */
#include "render/rgb_image.h"

#include <png.h>

#include "platform/replace_file.h"

namespace pelorin {

void RgbImage::set(int x, int y, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Three bytes per pixel, row-major: in a 4-wide image, pixel (2, 1) starts at byte (1*4+2)*3 =
  // 18.
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  // Red comes from the low byte of the 0x00BBGGRR colour and is stored first, so 0x0000FF is
  // stored as bytes 255, 0, 0.
  rgb[at] = static_cast<std::uint8_t>(colour & 0xFF);
  rgb[at + 1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
  rgb[at + 2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
}

std::uint32_t RgbImage::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return std::uint32_t{rgb[at]} | (std::uint32_t{rgb[at + 1]} << 8) | (std::uint32_t{rgb[at + 2]} << 16);
}

namespace {

// Where libpng puts the image: the replacement of the file, which remembers a failed write.
void writeToReplacement(png_structp png, png_bytep data, png_size_t length) {
  static_cast<FileReplacement*>(png_get_io_ptr(png))->write(data, length);
}
void flushNothing(png_structp /*png*/) {}

// libpng reports errors by longjmp: this function holds no object with a destructor and no local
// that changes after setjmp.
bool encode(png_structp png, png_infop info, FileReplacement& file, const RgbImage& image) {
  // If libpng hits an error, control comes back here with a nonzero value, and the encode reports
  // failure.
  if (setjmp(png_jmpbuf(png))) return false;  // NOLINT(cert-err52-cpp)
  png_set_write_fn(png, &file, writeToReplacement, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png,
                  image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const RgbImage& image) {
  // If the buffer does not hold exactly width*height*3 bytes, png_write_row could read past its
  // end, so it is refused before any file replacement is opened.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    return false;
  FileReplacement file(path);
  if (!file.ok()) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool encoded = png != nullptr && info != nullptr && encode(png, info, file, image);
  // Runs whether or not the encode succeeded; a structure that was never created is passed as
  // null.
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  return encoded && file.commit();
}

}  // namespace pelorin
