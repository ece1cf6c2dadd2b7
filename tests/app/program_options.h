#pragma once
// The program's options for a test that runs it in-process: its station on the settings folder
// under `root`, the link to the simulated controllers' `controllerPort`, no internet, and every
// message box and file dialog of its windows scripted, so a box nobody expected is recorded
// instead of waiting for an operator.

#include <cstdint>
#include <filesystem>

#include "app/program.h"
#include "support/fake_dialogs.h"
#include "support/station_folder.h"

namespace pelorin::test {

[[nodiscard]] inline ProgramOptions programOptions(const std::filesystem::path& root,
                                                   std::uint16_t controllerPort,
                                                   testing::FakeMessageBoxes& boxes,
                                                   testing::FakeFileDialogs& files) {
  ProgramOptions options;
  options.station = loopbackStation(stationSettings(root), controllerPort);
  options.station.internetCheck = [] { return false; };
  options.boxes = &boxes;
  options.files = &files;
  return options;
}

}  // namespace pelorin::test
