/*
 * Backs the dispatcher window without its widgets: it copies the timetable's runs into display
 * rows, switches each run's announcement on or off and chooses its sound file, and builds work
 * items that play, speak or make announcement files away from the window thread. MakeLista must
 * run before the cell queries, which read the cached rows bounded by listaCount_; each edit is
 * then written to both the row and the run in rozklad_. Making files is split in two:
 * CreateZapowiedz encodes on the worker, and applyMade writes each result back on the window
 * thread through WindowThreadHandover, one job at a time.
 */
#include "editors/dispatcher.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "core/cp1250.h"
#include "voice/play_list.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The first n characters (code points) of a UTF-8 text.
std::string cutChars(const std::string& utf8, std::size_t n) {
  // Decodes to code points so the cut never splits a multi-byte character; a text of n code points
  // or fewer comes back unchanged.
  const std::u32string cps = cp1250::decodeUtf8(utf8);
  if (cps.size() <= n) return utf8;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) cp1250::appendUtf8(out, cps[i]);
  return out;
}

// Whether every character of a chosen path has a Windows-1250 byte, so the run can store it as
// it is.
bool fitsCodePage(const std::string& utf8) {
  for (const char32_t cp : cp1250::decodeUtf8(utf8)) {
    // U+FFFD marks bytes that did not decode; it is refused just like a character that fromUnicode
    // cannot map.
    if (cp == U'\uFFFD' || !cp1250::fromUnicode(cp)) return false;
  }
  return true;
}

constexpr const char* kTitle = "Dyspozytor i dźwięki";

// A sound the service did not give ends the work with its message (and the cause beneath it).
void endUnlessDone(const voice::SoundResult& r) {
  // A finished sound and a failure without a message both end quietly; only a failure with a
  // message throws, with its detail appended in brackets when there is one.
  if (r.done() || r.message.empty()) return;
  throw std::runtime_error(r.detail.empty() ? r.message : r.message + " (" + r.detail + ")");
}

}  // namespace

const std::array<const char*, kListaColumns>& listaTitles() {
  static const std::array<const char*, kListaColumns> titles = {
      "lp",        "Stanow.",   "Odjazd", "Cel",  "Przez (1)",
      "Przez (2)", "Typ kursu", "Gadaj",  "Play", "Ścieżka dzwięku"};
  return titles;
}

DispatcherSound serviceSound(voice::tTTS2MP3& service) {
  DispatcherSound s;
  // Each callback holds a reference to the service, so the service must outlive the returned
  // DispatcherSound and every work item built from it.
  s.play = [&service](const fs::path& file, int volume, std::stop_token stop) {
    return service.GoPlay(file, volume, stop);
  };
  s.speak = [&service](const std::string& text, int volume, std::stop_token stop) {
    return service.GoSpeak(text, volume, stop);
  };
  s.encodeTTS = [&service](const std::string& text, const fs::path& wav) {
    return service.EncodeTTS(text, wav);
  };
  s.encodeMP3 = [&service](const fs::path& wav, const fs::path& mp3) { return service.EncodeMP3(wav, mp3); };
  return s;
}

std::string minuteItem(int minutes) {
  // Polish plural: 1 gives "minuta"; a last digit of 2..4 gives "minuty" except for 12..14, so 22
  // gives "22 minuty" and 12 gives "12 minut"; every other count, 0 and 5 included, takes "minut".
  const int tens = minutes % 100;
  const int units = minutes % 10;
  const char* word = "minut";
  if (minutes == 1) {
    word = "minuta";
  } else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) {
    word = "minuty";
  }
  return std::to_string(minutes) + " " + word;
}

std::string przedCaption(int leadItem) {
  // An index outside 0..kMinuteItems-1 leaves the count out of the caption instead of failing.
  const std::string item = leadItem >= 0 && leadItem < kMinuteItems ? minuteItem(leadItem) : std::string();
  return "Odtwarzaj na " + item + " przed przyjazdem";
}

DispatcherModel::DispatcherModel(sRozklad& rozklad, AppSettings& settings, MessageBoxes& boxes,
                                 FileDialogs& files, DispatcherSound sound, ErrorSink report,
                                 std::filesystem::path workFolder)
    : rozklad_(rozklad),
      settings_(settings),
      boxes_(boxes),
      files_(files),
      sound_(std::move(sound)),
      report_(std::move(report)),
      workFolder_(std::move(workFolder)) {}

void DispatcherModel::MakeLista() {
  // Rows left from a longer earlier timetable are cleared before refilling, although listaCount_
  // alone bounds what is read.
  std::fill(lista_.begin(), lista_.end(), tLista{});
  listaCount_ = rozklad_.count();
  for (int i = 1; i <= listaCount_; ++i) {
    const srelacja& run = rozklad_.slot(i);
    tLista& row = lista_[static_cast<std::size_t>(i - 1)];
    // The bay is stored from 0 and shown from 1.
    row.Peron = std::to_string(run.peron + 1);
    char odjazd[16];
    // The same format as the day schedule's departures: 425 is shown as " 7:05".
    std::snprintf(odjazd, sizeof odjazd, "%2d:%2.2d", run.time / 60, run.time % 60);
    row.Odjazd = odjazd;
    // Texts are cut to 40 code points for display; the run itself keeps its full text.
    row.Cel = cutChars(run.text_to.utf8(), 40);
    row.Przez1 = cutChars(run.przez1.utf8(), 40);
    row.Przez2 = cutChars(run.przez2.utf8(), 40);
    row.typ = std::string(voice::TypSlownie(run.typ));
    row.Use = run.playsound;
    row.Path = run.pathsound.utf8();
  }
}

std::string DispatcherModel::cellText(int row, int col) const {
  // Rows outside 1..listaCount_ and any column not listed give an empty text.
  if (row < 1 || row > listaCount_) return {};
  const tLista& r = Lista(row);
  switch (col) {
    case 0:
      return std::to_string(row);
    case 1:
      return r.Peron;
    case 2:
      return r.Odjazd;
    case 3:
      return r.Cel;
    case 4:
      return r.Przez1;
    case 5:
      return r.Przez2;
    case 6:
      return r.typ;
    case kPathColumn:
      return r.Path;
    default:
      return {};
  }
}

std::optional<ListaPicture> DispatcherModel::cellPicture(int row, int col) const {
  if (row < 1 || row > listaCount_) return std::nullopt;
  if (col == kGadajColumn) return Lista(row).Use ? ListaPicture::On : ListaPicture::Off;
  if (col == kPlayColumn)
    return fileExists(Lista(row).Path) ? ListaPicture::FilePresent : ListaPicture::FileMissing;
  return std::nullopt;
}

std::uint32_t DispatcherModel::rowColour(int row) const {
  // Reads the type from the run itself, not from the cached row; an unknown type is drawn like
  // type 0.
  if (row < 1 || row > rozklad_.count()) return 0x000000;
  switch (rozklad_.slot(row).typ) {
    case 1:
      return 0xA04000;
    case 2:
      return 0x0040E0;
    case 3:
      return 0x0000F0;
    case 4:
      return 0x004000;  // city transport, as the timetable and day-schedule windows draw it
    default:
      return 0x000000;
  }
}

fs::path DispatcherModel::resolve(const fs::path& p) const {
  // A relative path is taken from workFolder_ when one is set; an absolute path, or an empty work
  // folder, leaves the path as given.
  if (workFolder_.empty() || p.is_absolute()) return p;
  return workFolder_ / p;
}

bool DispatcherModel::fileExists(const std::string& path) const {
  if (path.empty()) return false;
  std::error_code ec;
  // A missing file, a path that is not a regular file, or any error counts as absent; the error
  // code keeps the check from throwing.
  return fs::is_regular_file(resolve(voice::soundFilePathUtf8(path)), ec);
}

void DispatcherModel::showError(const std::string& text) {
  boxes_.inform(kTitle, text, MessageIcon::Warning);
}

void DispatcherModel::sgSelectCell(int col, int row) {
  // The announcement text is prepared for the new row before the selection moves, so
  // btnSayOneClick speaks the row clicked last.
  PrepareZapowiedz(row);
  ColSelected = col;
  RowSelected = row;
}

void DispatcherModel::sgClick() {
  // Only a click in the Gadaj column toggles; RowSelected and ColSelected come from the last
  // sgSelectCell.
  if (RowSelected < 1 || RowSelected > listaCount_ || ColSelected != kGadajColumn) return;
  tLista& row = lista_[static_cast<std::size_t>(RowSelected - 1)];
  row.Use = !row.Use;
  // Switching an announcement on without an existing file is refused and undone, so the run is not
  // told to play a missing file; switching off always goes through.
  if (row.Use && !fileExists(row.Path)) {
    showError("Brak pliku dzwiękowego " + row.Path +
              "\r\nWybierz plik dzwiękowy klikając podwójnie na komórkę ścieżki dzwięku.");
    row.Use = false;
    return;
  }
  srelacja& run = rozklad_.slot(RowSelected);
  run.playsound = row.Use;
  run.pathsound.setUtf8(row.Path);
}

std::optional<DispatcherWork> DispatcherModel::sgDblClick() {
  if (RowSelected < 1 || RowSelected > listaCount_) return std::nullopt;
  tLista& row = lista_[static_cast<std::size_t>(RowSelected - 1)];
  if (ColSelected == kPlayColumn) {
    const fs::path file = resolve(voice::soundFilePathUtf8(row.Path));
    const int volume = voice::volumePercent(comboIndex(settings_.cbVolume, kVolumeItems));
    // The callback, file and volume are copied into the work item, so it can run on another thread
    // without reading the model.
    auto play = sound_.play;
    return [play, file, volume](std::stop_token stop) {
      if (play) endUnlessDone(play(file, volume, stop));
    };
  }
  if (ColSelected == kPathColumn) {
    FileDialogRequest request;
    request.title = "Otwórz plik dźwiękowy";
    request.filter = "MP3 (*.mp3);;WAV (*.wav)";
    request.defaultSuffix = "mp3";
    const std::optional<std::string> chosen = files_.openFile(request);
    // A cancelled dialog changes nothing.
    if (!chosen) return std::nullopt;
    // The run keeps its path in 254 Windows-1250 bytes: a path that does not fit is refused
    // rather than stored cut or with its characters replaced, which would name another file.
    if (cp1250::decodeUtf8(*chosen).size() > 254 || !fitsCodePage(*chosen)) {
      showError(
          "Ścieżka pliku dźwiękowego jest dłuższa niż 254 znaki lub zawiera znaki, których nie można "
          "zapisać w rozkładzie:\r\n" +
          *chosen);
      return std::nullopt;
    }
    // Choosing a file also switches the run's announcement on.
    row.Use = true;
    row.Path = *chosen;
    srelacja& run = rozklad_.slot(RowSelected);
    run.pathsound.setUtf8(row.Path);
    run.playsound = row.Use;
  }
  // A path choice finishes here on the window thread and returns no work, and so does a
  // double-click on any other column.
  return std::nullopt;
}

void DispatcherModel::WybierzDzwiekClick() {
  FileDialogRequest request;
  request.title = "Otwórz plik dźwiękowy";
  request.filter = "MP3 (*.mp3);;WAV (*.wav)";
  request.defaultSuffix = "mp3";
  // A cancelled dialog leaves the chosen sound as it was.
  if (const std::optional<std::string> chosen = files_.openFile(request)) settings_.lDzwiek = *chosen;
}

DispatcherWork DispatcherModel::OdtworzClick() const {
  // The test sound is played at its own volume setting, not the announcements' one.
  const fs::path file = resolve(voice::soundFilePathUtf8(settings_.lDzwiek));
  const int volume = voice::volumePercent(comboIndex(settings_.cbDzwiekVolume, kVolumeItems));
  auto play = sound_.play;
  return [play, file, volume](std::stop_token stop) {
    if (play) endUnlessDone(play(file, volume, stop));
  };
}

voice::AnnouncementRow DispatcherModel::announcementRow(int nr) const {
  const tLista& r = Lista(nr);
  return {r.Peron, r.Odjazd, r.Cel, r.Przez1, r.Przez2, r.typ};
}

bool DispatcherModel::PrepareZapowiedz(int nr) {
  if (nr < 1 || nr > listaCount_) return false;
  // When no text can be prepared, eZapowiedz keeps the text of the previous row.
  std::optional<std::string> text = voice::PrepareZapowiedz(announcementRow(nr));
  if (!text) return false;
  eZapowiedz = std::move(*text);
  return true;
}

DispatcherWork DispatcherModel::btnSayOneClick() const {
  // The text is copied now, so selecting another row later does not change what this work speaks.
  const std::string text = eZapowiedz;
  const int volume = voice::volumePercent(comboIndex(settings_.cbVolume, kVolumeItems));
  auto speak = sound_.speak;
  return [speak, text, volume](std::stop_token stop) {
    if (speak) endUnlessDone(speak(text, volume, stop));
  };
}

std::string DispatcherModel::ZapowiedzName(int nr) const {
  const srelacja& run = rozklad_.slot(nr);
  const tLista& r = Lista(nr);
  // The bay and time come from the run, while the destination texts come from the row, already cut
  // to 40 code points.
  return voice::AnnouncementName(nr, run.peron, run.time, r.Cel, r.Przez1, r.Przez2);
}

DispatcherModel::MakeJob DispatcherModel::makeJob(int nr, std::string text) const {
  MakeJob job;
  job.nr = nr;
  job.text = std::move(text);
  const std::string name = ZapowiedzName(nr);
  // The files go into the wav and mp3 subfolders of the work folder, which makeWork creates.
  job.wav = resolve(fs::path("wav") / (name + ".wav"));
  job.mp3 = resolve(fs::path("mp3") / (name + ".mp3"));
  // Stored with a backslash, the form other stations read from the timetable file, its exports
  // and the console's schedules; it becomes "/" where the file is opened.
  job.stored = "mp3\\" + name + ".mp3";
  return job;
}

DispatcherModel::Made DispatcherModel::CreateZapowiedz(const MakeJob& job) const {
  Made made;
  made.wav =
      sound_.encodeTTS ? sound_.encodeTTS(job.text, job.wav) : voice::SoundResult::failure("no speech");
  // No MP3 is attempted without its WAV.
  if (!made.wav.done()) return made;
  made.mp3 =
      sound_.encodeMP3 ? sound_.encodeMP3(job.wav, job.mp3) : voice::SoundResult::failure("no encoder");
  return made;
}

bool DispatcherModel::applyMade(const MakeJob& job, const Made& made) {
  // The shown text becomes that of the last job handled, even when its encoding failed.
  eZapowiedz = job.text;
  if (!made.wav.done()) {
    // Without its WAV nothing after this row can be made either: say where, and stop.
    showError(made.wav.message.empty() ? "Błąd zapisu pliku WAV " + job.wav.string() : made.wav.message);
    return false;
  }
  if (!made.mp3.done()) {
    // The run keeps the switch and file it had: a path to an MP3 that was not made would name a
    // missing file or an old one.
    if (!made.mp3.message.empty()) showError(made.mp3.message);
    // The detail goes to the error report, not to the message box.
    if (!made.mp3.detail.empty()) reportFailure(made.mp3.message + " (" + made.mp3.detail + ")");
    return true;
  }
  // The timetable may have changed while the job ran on the worker, so the row is checked again
  // before it is written.
  if (job.nr < 1 || job.nr > listaCount_ || job.nr > rozklad_.count()) return true;
  tLista& row = lista_[static_cast<std::size_t>(job.nr - 1)];
  row.Use = true;
  // The path is cut to the 254 bytes that the run can hold.
  row.Path = job.stored.substr(0, 254);
  srelacja& run = rozklad_.slot(job.nr);
  run.pathsound.setUtf8(row.Path);
  run.playsound = true;
  return true;
}

DispatcherWork DispatcherModel::makeWork(std::vector<MakeJob> jobs, WindowThreadHandover& handover,
                                         std::function<void(int, int)> progress) {
  // The folders are made here, on the window thread, so a failure is said before any work starts.
  for (const char* folder : {"wav", "mp3"}) {
    std::error_code ec;
    // The error code keeps this from throwing; a folder that could not be made shows up later as a
    // WAV failure in applyMade.
    fs::create_directories(resolve(folder), ec);
  }
  // Captures this and handover by reference, so both must outlive the work; the model's rows and
  // runs are changed only inside runAndWait, on the window thread.
  return [this, jobs = std::move(jobs), &handover, progress = std::move(progress)](std::stop_token stop) {
    const int total = static_cast<int>(jobs.size());
    int done = 0;
    for (const MakeJob& job : jobs) {
      // A stop is checked between jobs; a job already under way finishes its encoding first.
      if (stop.stop_requested()) return;
      const Made made = CreateZapowiedz(job);
      bool goOn = false;
      const bool ran = handover.runAndWait(
          [&] {
            goOn = applyMade(job, made);
            // Progress counts the jobs that were applied, for example 3 of 10.
            if (progress) progress(++done, total);
          },
          stop);
      // Ends when runAndWait reports that it did not run, or when applyMade stops after a WAV
      // failure.
      if (!ran || !goOn) return;
    }
  };
}

std::optional<DispatcherWork> DispatcherModel::btnAllClick(WindowThreadHandover& handover,
                                                           std::function<void(int, int)> progress) {
  // Both counts bound the jobs, so the run reads in makeJob stay within the timetable even if it
  // changed after MakeLista.
  const int count = std::min(listaCount_, rozklad_.count());
  if (count < 1) return std::nullopt;
  std::vector<MakeJob> jobs;
  jobs.reserve(static_cast<std::size_t>(count));
  for (int nr = 1; nr <= count; ++nr) {
    std::optional<std::string> text = voice::PrepareZapowiedz(announcementRow(nr));
    // A row whose text cannot be prepared takes the current eZapowiedz instead, so every row gets
    // a job.
    jobs.push_back(makeJob(nr, text ? std::move(*text) : eZapowiedz));
  }
  return makeWork(std::move(jobs), handover, std::move(progress));
}

std::optional<DispatcherWork> DispatcherModel::btnMakeSelectClick(WindowThreadHandover& handover,
                                                                  std::function<void(int, int)> progress) {
  if (listaCount_ < 1 || RowSelected < 1 || RowSelected > listaCount_ || RowSelected > rozklad_.count())
    return std::nullopt;
  // Uses eZapowiedz, the text prepared when the row was selected, instead of preparing it again.
  return makeWork({makeJob(RowSelected, eZapowiedz)}, handover, std::move(progress));
}

}  // namespace pelorin
