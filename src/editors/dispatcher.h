#pragma once
// The dispatcher window's logic, Qt-free: the list of every run with its announcement switch and
// sound file (`Lista`), the grid's handlers, the lead-time caption, and the making of
// announcement files. The option controls edit the program's AppSettings in place, where the
// boards and the play list read them. The timetable is edited in place too; the main window
// saves it after the window closes.
//
// Sounds and file making must not hold the window thread: the handlers that play, speak or make
// return the work to run, and the window runs it on a worker thread while it shows itself busy.
// Such work touches no shared record: the made files come back to the window thread (through a
// hand-over) to be written into the run. Everything else runs on the window thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/dialogs.h"
#include "platform/error_sink.h"
#include "platform/handover.h"
#include "settings/settings.h"
#include "voice/announcement_text.h"
#include "voice/tts_mp3.h"

namespace pelorin {

// One row of the list (memory only). Texts are UTF-8, cut as the window always cut them: 40
// characters, the path 254.
struct tLista {
  std::string Peron;   // bay number 1-based
  std::string Odjazd;  // "%2d:%2.2d"
  std::string Cel;
  std::string Przez1;
  std::string Przez2;
  std::string typ;  // run type word
  bool Use = false;
  std::string Path;
};

inline constexpr int kListaColumns = 10;
inline constexpr int kGadajColumn = 7;
inline constexpr int kPlayColumn = 8;
inline constexpr int kPathColumn = 9;
// "Stanow." and "Odjazd" get the room their bold titles need; the path column gives it up.
inline constexpr std::array<int, kListaColumns> kListaWidths = {32, 58, 50, 142, 101, 98, 87, 50, 36, 394};
[[nodiscard]] const std::array<const char*, kListaColumns>& listaTitles();

// The pictures of the "Gadaj" and "Play" columns.
enum class ListaPicture { FilePresent = 0, FileMissing = 1, On = 2, Off = 3 };

// The combo item texts of the lead and after times: "0 minut", "1 minuta", "2 minuty" .. "30 minut".
[[nodiscard]] std::string minuteItem(int minutes);
// The caption of cbOdtwarzajPrzed for a lead-time item index.
[[nodiscard]] std::string przedCaption(int leadItem);

// The sound service as the dispatcher uses it (tTTS2MP3 in the program, a recording stand-in in
// tests). Called on worker threads.
struct DispatcherSound {
  std::function<voice::SoundResult(const std::filesystem::path&, int volume, std::stop_token)> play;
  std::function<voice::SoundResult(const std::string& text, int volume, std::stop_token)> speak;
  std::function<voice::SoundResult(const std::string& text, const std::filesystem::path& wav)> encodeTTS;
  std::function<voice::SoundResult(const std::filesystem::path& wav, const std::filesystem::path& mp3)>
      encodeMP3;
};

// The program's sound service in that form.
[[nodiscard]] DispatcherSound serviceSound(voice::tTTS2MP3& service);

// Work the window runs off its thread; `stop` is requested when the window goes away. A sound the
// service could not give ends the work with an error that names it.
using DispatcherWork = std::function<void(std::stop_token stop)>;

class DispatcherModel {
 public:
  // `report` is where the window's failures are said (window thread; unset: nowhere): the error a
  // play, speech or make action ended with, and the cause beneath a failed conversion's message.
  DispatcherModel(sRozklad& rozklad, AppSettings& settings, MessageBoxes& boxes, FileDialogs& files,
                  DispatcherSound sound, ErrorSink report, std::filesystem::path workFolder = {});

  // Rebuilds the list from the timetable.
  void MakeLista();
  [[nodiscard]] int ListaCount() const { return listaCount_; }
  [[nodiscard]] const tLista& Lista(int i) const { return lista_.at(static_cast<std::size_t>(i - 1)); }

  int RowSelected = 1;
  int ColSelected = 1;
  std::string eZapowiedz;  // the text box

  // ---- The grid ----
  [[nodiscard]] std::string cellText(int row, int col) const;  // row 1..ListaCount, col 0..9
  [[nodiscard]] std::optional<ListaPicture> cellPicture(int row, int col) const;
  [[nodiscard]] std::uint32_t rowColour(int row) const;  // 0x00BBGGRR
  // Selecting a cell composes its row's announcement into eZapowiedz.
  void sgSelectCell(int col, int row);
  // A click on the selected cell: "Gadaj" switches the announcement.
  void sgClick();
  // A double click on the selected cell: "Play" returns the preview to run; "Ścieżka dzwięku"
  // asks for a file and returns nothing.
  [[nodiscard]] std::optional<DispatcherWork> sgDblClick();

  // ---- The chime ----
  void WybierzDzwiekClick();                          // "Wybierz dźwięk"
  [[nodiscard]] DispatcherWork OdtworzClick() const;  // "Odtwórz"

  // ---- Announcement text and files ----
  // The announcement of row nr (1-based) into eZapowiedz; false (text kept) when it cannot be made.
  bool PrepareZapowiedz(int nr);
  [[nodiscard]] DispatcherWork btnSayOneClick() const;
  // The make actions: nothing to do (an empty list, a selection past the list) gives nothing.
  // `progress` hears of each row done (window thread); the hand-over brings each row's files
  // back to the window thread.
  [[nodiscard]] std::optional<DispatcherWork> btnAllClick(WindowThreadHandover& handover,
                                                          std::function<void(int done, int total)> progress);
  [[nodiscard]] std::optional<DispatcherWork> btnMakeSelectClick(
      WindowThreadHandover& handover, std::function<void(int done, int total)> progress);

  // The file name of row nr's announcement files (no folder, no extension).
  [[nodiscard]] std::string ZapowiedzName(int nr) const;

  [[nodiscard]] AppSettings& settings() { return settings_; }

  // Says a failure of the window where it was told to.
  void reportFailure(std::string_view what) const {
    if (report_) report_("dispatcher", what);
  }

 private:
  struct MakeJob {
    int nr = 0;
    std::string text;
    std::filesystem::path wav, mp3;
    std::string stored;  // the MP3 path as the run stores it
  };
  struct Made {
    voice::SoundResult wav, mp3;
  };
  [[nodiscard]] MakeJob makeJob(int nr, std::string text) const;
  [[nodiscard]] Made CreateZapowiedz(const MakeJob& job) const;  // worker thread
  bool applyMade(const MakeJob& job, const Made& made);          // window thread; false ends the action
  [[nodiscard]] DispatcherWork makeWork(std::vector<MakeJob> jobs, WindowThreadHandover& handover,
                                        std::function<void(int, int)> progress);
  [[nodiscard]] voice::AnnouncementRow announcementRow(int nr) const;
  [[nodiscard]] bool fileExists(const std::string& path) const;
  [[nodiscard]] std::filesystem::path resolve(const std::filesystem::path& p) const;
  void showError(const std::string& text);

  sRozklad& rozklad_;
  AppSettings& settings_;
  MessageBoxes& boxes_;
  FileDialogs& files_;
  DispatcherSound sound_;
  ErrorSink report_;
  std::filesystem::path workFolder_;  // empty: the process's working folder
  std::vector<tLista> lista_ = std::vector<tLista>(RelacjaMax);
  int listaCount_ = 0;
};

}  // namespace pelorin
