#pragma once
// The text of the settings file, read and written by us: "[section]" lines and "name=value"
// lines, a value either plain or in double quotes with backslash escapes (\\ \" \n \r \t \xHH).
// Reading goes line by line, so a damaged line (an unbalanced quote, bytes that are not UTF-8,
// control characters, a line that is neither a section nor a value) costs only its own value;
// the damaged lines are reported so the caller can keep the original file. A byte-order mark at
// the start (as editors that save UTF-8 put one) is no part of the first line. Qt-free.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct IniContents {
  // section -> name -> value; a later line of the same name wins.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections;
  // 1-based numbers of the lines whose value was not taken, in order: damaged lines, a damaged
  // section line and every value line below it up to the next good section line, and the value
  // lines outside the sections asked for (before the first section line, or in another section).
  std::vector<std::size_t> damagedLines;
};

// Takes the values of `sections` only: a value anywhere else would be kept by nobody.
[[nodiscard]] IniContents parseIni(std::string_view text, std::span<const std::string_view> sections);
[[nodiscard]] std::string formatIni(const IniContents& contents);

// Why a file could not be read.
struct ReadFailure {
  int error = 0;    // the error number of its opening or reading; 0 when a non-file stands there
  mode_t mode = 0;  // the mode of that non-file
  [[nodiscard]] bool missing() const { return error == ENOENT; }
  // In the operator's words (platform/replace_file.h).
  [[nodiscard]] std::string cause() const;
};

// The whole content of a regular file; nothing when it cannot be read, and then `failure` (when
// given) says why.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                                       ReadFailure* failure = nullptr);

}  // namespace pelorin
