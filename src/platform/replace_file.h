#pragma once
// Replacing a file whole. The new content goes to a temporary file beside the target, named
// ".NAME.XXXXXX" (the target's name with a dot in front and a dot and six letters or digits
// after), which is flushed to the disk, given its mode and renamed over the target; then the
// folder is flushed so that the rename lasts. Readers see the old file or the new one, never a
// part of either; a failure leaves the old file as it was and no temporary behind (a kill or a
// power cut can: the start's clean-up removes those, see leftover_files.h).
//
// The new file keeps the mode of the file it replaces; a new file gets `newFileMode`. A file
// whose owner took its write permission away (0444, say) is not replaced, whoever runs the
// program: that is a refused write (EACCES), as for a folder that cannot be written.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace pelorin {

struct ReplaceOptions {
  mode_t newFileMode = 0644;  // the mode of a file that did not exist before
  bool createFolder = false;  // make the target's folder and its parents when missing
};

// A replacement under way: written piece by piece, then committed; abandoned (destroyed without a
// successful commit) it leaves the target as it was and removes its temporary file.
class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path target, ReplaceOptions options = {});
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends to the new content; false once any step has failed.
  bool write(std::span<const std::byte> bytes);
  bool write(const void* data, std::size_t size) {
    return write({static_cast<const std::byte*>(data), size});
  }
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Puts the new content in place of the target; false when this or an earlier step failed.
  [[nodiscard]] bool commit();

  // Whether no step has failed so far.
  [[nodiscard]] bool ok() const { return error_ == 0; }
  // The first failing step's error number; 0 while none has failed.
  [[nodiscard]] int error() const { return error_; }

 private:
  bool step(bool done);
  void abandon();

  std::filesystem::path target_;
  std::string temporary_;  // empty when there is none (any more)
  UniqueFd fd_;
  mode_t mode_ = 0;
  int error_ = 0;
};

// Replaces `target` with `content` as above; the first failing step's error, none on success.
[[nodiscard]] std::error_code replaceFile(const std::filesystem::path& target,
                                          std::span<const std::byte> content, ReplaceOptions options = {});
[[nodiscard]] std::error_code replaceFile(const std::filesystem::path& target, std::string_view content,
                                          ReplaceOptions options = {});

// The name of the temporary files that replacing a file named `targetName` makes, with "XXXXXX"
// standing for their six letters or digits: ".NAME.XXXXXX".
[[nodiscard]] std::string replacementTemporaryPattern(std::string_view targetName);

// The cause of a failed write as the operator's messages give it: a full disk and a refused
// write in Polish, anything else in the system's words.
[[nodiscard]] std::string writeErrorCause(int error);
// The cause of a failed read likewise: a refused read in Polish, anything else in the system's words.
[[nodiscard]] std::string readErrorCause(int error);
// What stands in a file's place when it is no regular file (`mode` as stat gives it): a folder, a
// named pipe or another kind of file, in Polish.
[[nodiscard]] std::string notAFileCause(mode_t mode);

}  // namespace pelorin
