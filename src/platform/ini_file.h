#pragma once
// The text of the settings file, read and written by us: "[section]" lines and "name=value"
// lines, a value either plain or in double quotes with backslash escapes (\\ \" \n \r \t \xHH).
// Reading goes line by line, so a damaged line (an unbalanced quote, bytes that are not UTF-8,
// control characters, a line that is neither a section nor a value) costs only its own value;
// the damaged lines are reported so the caller can keep the original file. Qt-free.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct IniContents {
  // section -> name -> value; a later line of the same name wins.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections;
  std::vector<std::size_t> damagedLines;  // 1-based line numbers
};

[[nodiscard]] IniContents parseIni(std::string_view text);
[[nodiscard]] std::string formatIni(const IniContents& contents);

// The whole content of a regular file; nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace pelorin
