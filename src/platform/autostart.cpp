/*
 * Builds and manages the desktop-session autostart entry under a configuration folder. The folder
 * comes from XDG_CONFIG_HOME, then HOME, then the temporary folder, and the entry is a short
 * desktop-entry text whose Exec and Path values are escaped by the two free functions.
 * addIfMissing writes the file only when none is found, through replaceFile with folder creation.
 * remove deletes it and reports only real errors.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <string_view>

#include "platform/replace_file.h"

namespace pelorin {

AutostartEntry::AutostartEntry(std::filesystem::path configHome) : configHome_(std::move(configHome)) {}

std::filesystem::path AutostartEntry::defaultConfigHome() {
  // A relative or empty XDG_CONFIG_HOME is ignored; only an absolute one is taken.
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && *dir == '/') return dir;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return std::filesystem::temp_directory_path();
}

std::filesystem::path AutostartEntry::folder() const { return configHome_ / "autostart"; }

std::filesystem::path AutostartEntry::file() const { return folder() / "PelorinZBR.desktop"; }

bool AutostartEntry::exists() const {
  std::error_code ec;
  // An error while checking counts as absent, so addIfMissing then tries to write.
  return std::filesystem::exists(file(), ec);
}

std::string desktopExecValue(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  // A path with none of these characters goes in bare. Otherwise it is quoted, with ", `, $ and
  // backslash escaped. For example, /opt/a$b becomes "/opt/a\$b", then "/opt/a\\$b" once
  // backslashes are doubled below.
  if (path.find_first_of(reserved) == std::string::npos) {
    arg = path;
  } else {
    arg = "\"";
    for (const char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
      arg += c;
    }
    arg += '"';
  }
  // The value itself is a desktop-entry string, where a backslash is written doubled.
  std::string value;
  for (const char c : arg) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string desktopStringValue(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char c = text[i]) {
      case '\\':
        value += "\\\\";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case ' ':
        // Only leading and trailing spaces become \s: "  a b " gives "\s\sa b\s". For all-space
        // text, first and last are npos, so every space is escaped.
        value += i < first || i > last ? "\\s" : " ";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::error_code AutostartEntry::addIfMissing(const std::filesystem::path& executable,
                                             const std::filesystem::path& workingFolder) const {
  if (exists()) return {};
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=PelorinZBR\n"
      "Exec=" +
      desktopExecValue(executable) + "\n";
  if (!workingFolder.empty()) entry += "Path=" + desktopStringValue(workingFolder.string()) + "\n";
  entry +=
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return replaceFile(file(), entry, {.createFolder = true});
}

std::error_code AutostartEntry::remove() const {
  std::error_code ec;
  // A missing file is not an error here: the returned code stays empty.
  std::filesystem::remove(file(), ec);
  return ec;
}

}  // namespace pelorin
