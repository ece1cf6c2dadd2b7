#pragma once
// The program's command line: the ports it moves (the controllers', the replies', the remote
// console's, the status page's, the presence broadcast's) and its help. It is read before the
// window system is asked for anything, so the help and a refused command line need no display.

#include <QString>

#include "app/program.h"

namespace pelorin {

struct CommandLine {
  ProgramOptions options;  // the ports as the command line sets them, the rest as by default
  // Ports given as 0, left to the system: each is said on stderr once it is bound.
  bool replyPortChosen = false;
  bool consolePortChosen = false;
  bool statusPortChosen = false;
};

// A start refused as command-line programs do: the message on stderr and exit code 2.
[[noreturn]] void refuseStart(const QString& message);

// Reads the command line of `main` (before any application object exists). `--help` prints the
// help on stdout and ends the program with exit code 0; a bad command line is said on stderr and
// ends it with exit code 2.
[[nodiscard]] CommandLine readCommandLine(int& argc, char** argv);

}  // namespace pelorin
