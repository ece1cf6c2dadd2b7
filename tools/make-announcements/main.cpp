// Makes the announcement files of every run of a timetable, as the dispatcher's "Twórz ALL" does,
// and stores them in the timetable: DATA_FOLDER/wav/*.wav, DATA_FOLDER/mp3/*.mp3, and
// DATA_FOLDER/Rozklad.ZBR with every made run's announcement switched on. For the demo.
//
//   make-announcements [--encoder-folder DIR] DATA_FOLDER

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/data_files.h"
#include "editors/dispatcher.h"
#include "platform/handover.h"
#include "voice/tts_mp3.h"

namespace fs = std::filesystem;

// Arguments are read in order: "--encoder-folder" takes the next one as its value, and every other
// argument becomes the data folder, so the last one wins. A trailing "--encoder-folder" with no
// value after it is itself taken as the data folder.
int main(int argc, char** argv) {
  fs::path encoderFolder;
  fs::path data;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--encoder-folder") == 0 && i + 1 < argc) {
      encoderFolder = argv[++i];
    } else {
      data = argv[i];
    }
  }
  if (data.empty()) {
    std::fprintf(stderr, "usage: make-announcements [--encoder-folder DIR] DATA_FOLDER\n");
    return 2;
  }
  auto rozklad = std::make_unique<pelorin::sRozklad>();
  const fs::path nazwa = data / "Rozklad.ZBR";
  // A timetable that fails to load ends the run with exit code 1 before any announcement is made.
  if (const auto loaded = pelorin::LoadRozklad(nazwa, *rozklad); !loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message.c_str());
    return 1;
  }
  pelorin::voice::tTTS2MP3 service =
      encoderFolder.empty() ? pelorin::voice::tTTS2MP3() : pelorin::voice::tTTS2MP3(encoderFolder);
  pelorin::AppSettings settings;
  pelorin::StderrMessageBoxes boxes;
  pelorin::NoFileDialogs dialogs;
  pelorin::DispatcherModel model(*rozklad, settings, boxes, dialogs, pelorin::serviceSound(service),
                                 pelorin::ErrorSink{}, data);
  model.MakeLista();
  pelorin::InlineHandover handover;
  int made = 0;
  const auto start = std::chrono::steady_clock::now();
  // When btnAllClick returns no work, nothing is made and made stays 0. Otherwise the work runs
  // here with a token that can never be stopped, so every run is attempted, and the progress
  // callback keeps the latest done count.
  if (auto work = model.btnAllClick(handover, [&](int done, int) { made = done; }))
    (*work)(std::stop_token{});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The timetable is saved even when some runs were not made, so the announcement flags of those
  // that were made are kept.
  if (const auto saved = pelorin::SaveRozklad(nazwa, *rozklad); !saved.ok()) {
    std::fprintf(stderr, "%s\n", saved.message.c_str());
    return 1;
  }
  int on = 0;
  for (int i = 1; i <= rozklad->count(); ++i) on += rozklad->slot(i).playsound ? 1 : 0;
  std::printf("%s: %d of %d runs made in %.1f s, %d announced\n", data.c_str(), made, rozklad->count(),
              seconds, on);
  // Exit code 1 when fewer runs were made than the timetable holds, e.g. 2 of 3.
  return made == rozklad->count() ? 0 : 1;
}
