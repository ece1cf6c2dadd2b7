#pragma once
// Temporary files that saves interrupted by a kill or a power cut leave behind. Every save of the
// program writes a temporary file beside its target and renames it over the target when complete;
// the temporary's name is the target's (with a leading dot for the settings and the announcement
// files) and a dot and six letters or digits. Only such names, of regular files owned by this
// user, are removed: nothing else in the folders, no link and nothing a link points to.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace pelorin {

// Whether `name` is a temporary file of a save to a name matching `target`: `target`, a dot and
// six letters or digits. A '*' in `target` stands for one or more characters.
[[nodiscard]] bool isSaveTemporary(std::string_view name, std::string_view target);

// Removes the save temporaries of `targets` in `folder`, and in its subfolder `subfolder` when
// not empty (a subfolder that is a link is left alone). Returns the paths removed.
std::vector<std::filesystem::path> removeSaveTemporaries(const std::filesystem::path& folder,
                                                         std::initializer_list<std::string_view> targets,
                                                         std::string_view subfolder = {});

// The program's own: the timetable's in `programFolder`, the announcement files' in the "mp3"
// and "wav" subfolders of `workFolder` (where the announcements are made and played), the
// settings file's in `settingsFolder`. Returns the paths removed.
std::vector<std::filesystem::path> removeProgramSaveTemporaries(const std::filesystem::path& programFolder,
                                                                const std::filesystem::path& workFolder,
                                                                const std::filesystem::path& settingsFolder);

}  // namespace pelorin
