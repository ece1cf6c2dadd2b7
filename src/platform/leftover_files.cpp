/*
 * Finds and deletes the temporary files that interrupted saves through replace_file leave behind.
 * isSaveTemporary takes the target's pattern from replacementTemporaryPattern. It requires the
 * name's last six characters to be letters or digits where the pattern ends in mkstemp's "XXXXXX",
 * and the rest to match the pattern's prefix, with at most one '*'. removeSaveTemporaries opens
 * the folder, or a subfolder without following links, and hands the descriptor to sweep. sweep
 * unlinks, relative to that descriptor, the matching regular files owned by the effective user.
 * removeProgramSaveTemporaries applies this to the program's fixed targets and joins the removed
 * paths.
 */
#include "platform/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

constexpr std::string_view kRandomPart = "XXXXXX";  // mkstemp's

bool letterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool matches(std::string_view name, std::string_view target) {
  const std::size_t star = target.find('*');
  if (star == std::string_view::npos) return name == target;
  const std::string_view head = target.substr(0, star);
  const std::string_view tail = target.substr(star + 1);
  // The strict ">" makes '*' stand for at least one character. With head "ab" and tail "cd",
  // "abxcd" matches but "abcd" does not.
  return name.size() > head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

// Removes the matching regular files directly inside the open folder `folderFd`.
void sweep(UniqueFd folderFd, const std::filesystem::path& folder,
           std::initializer_list<std::string_view> targets, std::vector<std::filesystem::path>& removed) {
  DIR* listing = ::fdopendir(folderFd.get());
  if (listing == nullptr) return;
  // fdopendir now owns the descriptor, so UniqueFd must not close it as well. When fdopendir
  // fails, folderFd still owns it and closes it on return.
  const int dir = folderFd.release();  // the listing owns it now
  // Names are collected first and unlinked only after the listing ends, so the folder being read
  // is not changed under readdir.
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    bool ours = false;
    // Every target is tried; one match is enough.
    for (const std::string_view target : targets) ours = ours || isSaveTemporary(name, target);
    if (!ours) continue;
    struct stat st {};
    // The link itself is examined, not what it points to, so a link fails S_ISREG below. An entry
    // that has vanished meanwhile is skipped.
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    doomed.emplace_back(name);
  }
  for (const std::string& name : doomed) {
    // Only successful unlinks are reported, under the folder path as given, not a resolved one.
    if (::unlinkat(dir, name.c_str(), 0) == 0) removed.push_back(folder / name);
  }
  ::closedir(listing);
}

}  // namespace

bool isSaveTemporary(std::string_view name, std::string_view target) {
  const std::string pattern = replacementTemporaryPattern(target);
  // A pattern without the random tail can have no temporaries, and a name shorter than six
  // characters cannot carry one.
  if (!pattern.ends_with(kRandomPart) || name.size() < kRandomPart.size()) return false;
  const std::size_t random = name.size() - kRandomPart.size();
  for (std::size_t i = random; i < name.size(); ++i)
    if (!letterOrDigit(name[i])) return false;
  // For example, if the pattern were ".PelorinZBR.ini.XXXXXX", then ".PelorinZBR.ini.a1B2c3"
  // passes: "a1B2c3" is checked above, and ".PelorinZBR.ini." is compared here.
  return matches(name.substr(0, random),
                 std::string_view(pattern).substr(0, pattern.size() - kRandomPart.size()));
}

std::vector<std::filesystem::path> removeSaveTemporaries(const std::filesystem::path& folder,
                                                         std::initializer_list<std::string_view> targets,
                                                         std::string_view subfolder) {
  std::vector<std::filesystem::path> removed;
  // The folder itself is the one the settings name, link or not.
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened removes nothing and returns an empty list.
  if (!dir.valid()) return removed;
  if (subfolder.empty()) {
    sweep(std::move(dir), folder, targets, removed);
    return removed;
  }
  const std::string sub(subfolder);
  // O_NOFOLLOW makes a subfolder that is a link fail to open, so it is skipped.
  UniqueFd inner(::openat(dir.get(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inner.valid()) sweep(std::move(inner), folder / sub, targets, removed);
  return removed;
}

std::vector<std::filesystem::path> removeProgramSaveTemporaries(
    const std::filesystem::path& programFolder, const std::filesystem::path& workFolder,
    const std::filesystem::path& settingsFolder, const std::filesystem::path& autostartFolder) {
  std::vector<std::filesystem::path> removed =
      removeSaveTemporaries(programFolder, {"Rozklad.ZBR", "Rozklad.ZBR.bad"});
  const auto add = [&removed](std::vector<std::filesystem::path> more) {
    for (auto& p : more) removed.push_back(std::move(p));
  };
  // For "mp3", the target "*.mp3" is looked for only inside workFolder/mp3.
  for (const char* sub : {"mp3", "wav"})
    add(removeSaveTemporaries(workFolder, {std::string("*.") + sub}, sub));
  add(removeSaveTemporaries(settingsFolder, {"PelorinZBR.ini", "PelorinZBR.ini.bad"}));
  add(removeSaveTemporaries(autostartFolder, {"PelorinZBR.desktop"}));
  return removed;
}

}  // namespace pelorin
