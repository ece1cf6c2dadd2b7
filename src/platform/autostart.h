#pragma once
// Starting with the desktop session: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/PelorinZBR.desktop" whose Exec is the program's full path and whose
// Path (the working folder) is the data folder, where the announcement files' relative paths lead.

#include <filesystem>
#include <string>
#include <system_error>

namespace pelorin {

class AutostartEntry {
 public:
  // `configHome` is the user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
  explicit AutostartEntry(std::filesystem::path configHome);

  // $XDG_CONFIG_HOME, else $HOME/.config.
  [[nodiscard]] static std::filesystem::path defaultConfigHome();

  [[nodiscard]] std::filesystem::path folder() const;  // "autostart" in the configuration folder
  [[nodiscard]] std::filesystem::path file() const;
  [[nodiscard]] bool exists() const;

  // Writes the entry when there is none, starting `executable` in `workingFolder` (none when
  // empty); an existing entry is left as it is, even one that names another program path.
  // Returns why the entry could not be written (none when it is there); a failed write leaves
  // nothing behind.
  [[nodiscard]] std::error_code addIfMissing(const std::filesystem::path& executable,
                                             const std::filesystem::path& workingFolder) const;
  // Removes the entry when there is one; returns why it could not be removed.
  [[nodiscard]] std::error_code remove() const;

 private:
  std::filesystem::path configHome_;
};

// The Exec value of a desktop entry running `executable` with no arguments: quoted when it holds
// a reserved character, with the escapes the desktop entry format asks for.
[[nodiscard]] std::string desktopExecValue(const std::filesystem::path& executable);

// A desktop-entry string value holding `text`: backslash, tab, newline and carriage return
// escaped, and spaces at either end written as "\s" so that readers do not trim them.
[[nodiscard]] std::string desktopStringValue(const std::string& text);

}  // namespace pelorin
