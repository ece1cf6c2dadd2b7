#pragma once
// printf-formatted ASCII (times, bay numbers) as the UTF-16 text the board fonts draw.

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

namespace pelorin {

// Texts of the pages are short: output past 63 characters is cut.
template <typename... Args>
[[nodiscard]] std::u16string formatText(const char* fmt, Args... args) {
  std::array<char, 64> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), fmt, args...);
  std::u16string out;
  for (int i = 0; i < n && i < static_cast<int>(buf.size()) - 1; ++i)
    out.push_back(static_cast<char16_t>(buf[static_cast<std::size_t>(i)]));
  return out;
}

}  // namespace pelorin
