#pragma once
// The process's open-file limit and how the network services share it. Every accepted connection
// of the status page and the remote console holds a descriptor; what the program needs for its
// own files (settings, timetable, sound files, the display link's sockets, the window system)
// must stay free whatever the peers do, or a save fails with "Too many open files".

#include <cstddef>
#include <cstdint>

namespace pelorin {

// Raises the soft limit of open files to the hard one (as far as the kernel allows) and returns
// the soft limit in force afterwards. Called once at start.
std::uint64_t raiseOpenFileLimit();

// The soft limit of open files in force now.
[[nodiscard]] std::uint64_t openFileLimit();

// Descriptors kept for the program's own files, outside every connection cap.
inline constexpr std::uint64_t kOwnFileReserve = 128;

struct ConnectionCaps {
  std::size_t statusPage = 0;  // open status-page connections at once
  std::size_t console = 0;     // remote-console connections served at once
};

// The caps for a limit of `limit` open files: the reserve stays free; the console gets up to
// `consoleWanted` of the rest, the status page up to `statusWanted` of what remains. Each gets at
// least one connection, so a tiny limit slows the services down rather than switching them off.
[[nodiscard]] ConnectionCaps connectionCaps(std::uint64_t limit, std::size_t statusWanted = 1000,
                                            std::size_t consoleWanted = 16);

}  // namespace pelorin
