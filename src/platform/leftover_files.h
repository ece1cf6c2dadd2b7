#pragma once
// Temporary files that saves interrupted by a kill or a power cut leave behind. Every save of the
// program replaces its target through replace_file.h, whose temporary file beside the target is
// named ".NAME.XXXXXX": the target's name with a dot in front, a dot and six letters or digits
// after. Only such names, of regular files owned by this user, are removed: nothing else in the
// folders, no link and nothing a link points to.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace pelorin {

// Whether `name` is a temporary file of a save to a name matching `target`. A '*' in `target`
// stands for one or more characters.
[[nodiscard]] bool isSaveTemporary(std::string_view name, std::string_view target);

// Removes the save temporaries of `targets` in `folder`, and in its subfolder `subfolder` when
// not empty (a subfolder that is a link is left alone). Returns the paths removed.
std::vector<std::filesystem::path> removeSaveTemporaries(const std::filesystem::path& folder,
                                                         std::initializer_list<std::string_view> targets,
                                                         std::string_view subfolder = {});

// The program's own: the timetable's in `programFolder`, the announcement files' in the "mp3"
// and "wav" subfolders of `workFolder` (where the announcements are made and played), the
// settings file's in `settingsFolder`, the start-with-session entry's in `autostartFolder`.
// Returns the paths removed.
std::vector<std::filesystem::path> removeProgramSaveTemporaries(const std::filesystem::path& programFolder,
                                                                const std::filesystem::path& workFolder,
                                                                const std::filesystem::path& settingsFolder,
                                                                const std::filesystem::path& autostartFolder);

}  // namespace pelorin
