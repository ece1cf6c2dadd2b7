#include "platform/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace pelorin {
namespace {

constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX

bool letterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool matches(std::string_view name, std::string_view target) {
  const std::size_t star = target.find('*');
  if (star == std::string_view::npos) return name == target;
  const std::string_view head = target.substr(0, star);
  const std::string_view tail = target.substr(star + 1);
  return name.size() > head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

// Removes the matching regular files directly inside the open folder `dir` (which it closes).
void sweep(int dir, const std::filesystem::path& folder, std::initializer_list<std::string_view> targets,
           std::vector<std::filesystem::path>& removed) {
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return;
  }
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    bool ours = false;
    for (const std::string_view target : targets) ours = ours || isSaveTemporary(name, target);
    if (!ours) continue;
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    doomed.emplace_back(name);
  }
  for (const std::string& name : doomed) {
    if (::unlinkat(dir, name.c_str(), 0) == 0) removed.push_back(folder / name);
  }
  ::closedir(listing);
}

}  // namespace

bool isSaveTemporary(std::string_view name, std::string_view target) {
  if (name.size() < kRandomPart + 2 || name[name.size() - kRandomPart - 1] != '.') return false;
  for (std::size_t i = name.size() - kRandomPart; i < name.size(); ++i)
    if (!letterOrDigit(name[i])) return false;
  return matches(name.substr(0, name.size() - kRandomPart - 1), target);
}

std::vector<std::filesystem::path> removeSaveTemporaries(const std::filesystem::path& folder,
                                                         std::initializer_list<std::string_view> targets,
                                                         std::string_view subfolder) {
  std::vector<std::filesystem::path> removed;
  // The folder itself is the one the settings name, link or not.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return removed;
  if (subfolder.empty()) {
    sweep(dir, folder, targets, removed);
    return removed;
  }
  const std::string sub(subfolder);
  const int inner = ::openat(dir, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  if (inner >= 0) sweep(inner, folder / sub, targets, removed);
  return removed;
}

std::vector<std::filesystem::path> removeProgramSaveTemporaries(const std::filesystem::path& programFolder,
                                                                const std::filesystem::path& workFolder,
                                                                const std::filesystem::path& settingsFolder) {
  std::vector<std::filesystem::path> removed =
      removeSaveTemporaries(programFolder, {"Rozklad.ZBR", "Rozklad.ZBR.bad"});
  for (const char* sub : {"mp3", "wav"}) {
    const std::string target = std::string(".*.") + sub;
    for (auto& p : removeSaveTemporaries(workFolder, {target}, sub)) removed.push_back(std::move(p));
  }
  for (auto& p : removeSaveTemporaries(settingsFolder, {".PelorinZBR.ini", ".PelorinZBR.ini.bad"}))
    removed.push_back(std::move(p));
  return removed;
}

}  // namespace pelorin
