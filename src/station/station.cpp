#include "station/station.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/data_files.h"
#include "platform/autostart.h"
#include "platform/ini_file.h"
#include "platform/internet_check.h"
#include "platform/leftover_files.h"
#include "platform/open_files.h"
#include "platform/replace_file.h"
#include "voice/tts_mp3.h"

namespace pelorin {
namespace {

constexpr std::size_t kLogLines = 2000;  // lines the hidden log keeps
constexpr int kLogLineLength = 1000;     // characters of one line

// The system's reason at the end of a service's error text ("TCP port 6110: Address already in use").
QString causeOf(const std::string& error) {
  const auto colon = error.rfind(": ");
  return QString::fromStdString(colon == std::string::npos ? error : error.substr(colon + 2));
}

QDateTime toQDateTime(const CivilTime& t) {
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

}  // namespace

Station::Station(const Clock& clock, StationOptions options, StationHooks hooks, QObject* parent)
    : QObject(parent),
      clock_(clock),
      options_(std::move(options)),
      hooks_(std::move(hooks)),
      caption_(
          QStringLiteral("%1 %2").arg(QString::fromUtf8(kProgramTitle), QString::fromUtf8(kProgramRelease))),
      store_(std::make_unique<IniSettingsStore>(options_.settingsFolder)),
      buffers_(std::make_unique<LedBuffers>()),
      rozklad_(std::make_unique<sRozklad>()),
      working_(std::make_unique<sRozklad>()),
      flash_(std::make_unique<sflashMono>()),
      infoBar_(infoBarHooks()),
      mainLogic_(mainTimerActions()),
      sendLogic_(sendTimerActions()) {
  wireRenderer();
  wireServices();
  wireSaver();
  wireVoice();
  wireTimers();
  wireInfoBar();
  findOwnAddress();
  // Broadcast from the own address found (none: it says so in the log and sends nothing).
  presence_ =
      std::make_unique<PresenceBroadcast>(link_->UDPC(), MyIP, options_.presencePort,
                                          [this](std::string_view l) { appendLog(QString::fromUtf8(l)); });
  // Open after the log's start, serving nobody until the settings are read at start.
  openConsole();
}

void Station::wireRenderer() {
  renderer_ = std::make_unique<LedRenderer>(*buffers_, *flash_, schedules_, clock_,
                                            [this](PreviewKind kind, int number) {
                                              if (view_ != nullptr) view_->previewChanged(kind, number);
                                            });
}

void Station::wireServices() {
  // Creating the station opens the UDP client to the controllers (its receiver starts at start).
  EventPump pump;
  pump.processEvents = [] { QCoreApplication::processEvents(); };
  LinkReports reports;
  reports.unresolvable = [this](const std::string& name) { reportUnresolvable(name); };
  reports.receiverNotice = [this](const std::string& text) { reportFailure("display replies", text); };
  reports.sendFailed = [this](const std::string& host, std::uint16_t port, const std::string& cause) {
    reportSendFailed(host, port, cause);
  };
  reports.levelsRefused = [this](int number, const std::vector<std::pair<int, int>>& refused) {
    reportLevelsRefused(number, refused);
  };
  link_ =
      std::make_unique<DisplayLink>(*buffers_, handover_, clock_, pump, options_.link, std::move(reports));
  // The status page's server listens from here on; the own address comes later.
  try {
    // Connections get what the open-file limit leaves beside the program's own files.
    GateLimits limits;
    limits.maxConnections = connectionCaps(openFileLimit()).statusPage;
    statusServer_ = std::make_unique<StatusServer>([this] { return statusPage_.current(); },
                                                   options_.statusPort, "", limits);
  } catch (const std::exception& e) {
    statusServerError_ = QStringLiteral("Status page not served: ") + QString::fromUtf8(e.what());
    statusServerCause_ = causeOf(e.what());
  }
}

void Station::wireSaver() {
  // A failed save is reported on the window thread; the save itself ran on the saver's thread.
  saver_ = std::make_unique<TimetableSaver>(
      [this](const std::filesystem::path& nazwa, const FileResult& result) { saveEnded(nazwa, result); });

  // The working copy's memory is touched once here: a fresh 8.5 MB buffer at each opening of the
  // timetable window could hold the window thread for tens of milliseconds in page faults.
  std::memset(static_cast<void*>(working_.get()), 0, sizeof(sRozklad));
}

void Station::saveEnded(const std::filesystem::path& nazwa, const FileResult& result) {
  // Where the bytes of a timetable file that failed to load went before this save, or why they
  // could not go aside (and the save wrote nothing).
  QString kept;
  if (!result.keptAs.empty())
    kept = QStringLiteral(
               "Plik %1, którego nie udało się załadować, zachowano jako %2, zanim zapisano "
               "w nim rozkład jazdy.")
               .arg(QString::fromStdString(nazwa.string()), QString::fromStdString(result.keptAs.string()));
  else if (result.status == FileStatus::KeepFailed)
    kept = QString::fromStdString(result.message + "; rozkład jazdy nie został w nim zapisany.");
  if (result.ok() && kept.isEmpty()) return;
  QMetaObject::invokeMethod(
      this,
      [this, nazwa, result, kept] {
        if (!kept.isEmpty()) logError(kept);
        if (!result.ok() && hooks_.saveFailed) hooks_.saveFailed(nazwa, result);
      },
      Qt::QueuedConnection);
}

void Station::wireVoice() {
  Announcements::Seams voiceSeams;
  voiceSeams.switchSpeakTimer = [this](bool on) {
    if (on) {
      switchOn(TimerSpeak, afterPause_.speak);
    } else {
      TimerSpeak.stop();
      afterPause_.speak = false;
    }
  };
  voiceSeams.playFile = [](const std::filesystem::path& file, int volume, std::stop_token stop) {
    return voice::TTS2MP3().GoPlay(file, volume, stop);
  };
  voiceSeams.log = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  // From the player thread to the error log on the window thread, with its once-rule.
  voiceSeams.fault = [this](const std::string& line) {
    QMetaObject::invokeMethod(
        this, [this, line] { reportFailure("announcements", line); }, Qt::QueuedConnection);
  };
  announcements_ = std::make_unique<Announcements>(clock_, settings_, schedules_, *rozklad_, handover_,
                                                   std::move(voiceSeams));
  TimerSpeak.setInterval(100);
  connect(&TimerSpeak, &QTimer::timeout, this, [this] {
    runGuarded(
        "announcements", [this] { announcements_->TimerSpeakTimer(); }, reportStep_);
  });
}

MainTimerActions Station::mainTimerActions() {
  MainTimerActions m;
  m.switchSendTimerOn = [this] { switchOn(TimerSendImage, afterPause_.send); };
  m.recoveryBigImages = [this] {
    if (view_ != nullptr) view_->recoverPreviews();
  };
  m.makePlayList = [this] { announcements_->MakePlayList(); };
  m.testInternetConnection = [this] { infoBar_.TestInternetConnection(); };
  m.sendClockToClockDisplay = [this] { link_->Send_DateTime(3); };
  m.sendConfigsToLED = [this] { link_->SendConfigsToLED(); };
  m.rebuildSchedules = [this] { rebuildSchedules(); };
  m.broadcastPresence = [this] { presence_->Send_PresentServer(); };
  m.rebuildStatusLines = [this] {
    statusPage_.MakeCurrentState(schedules_, renderer_->inputs.runWindow, clock_.civilNow(), tPogoda);
  };
  m.onError = [this](std::string_view step, std::string_view what) { reportFailure(step, what); };
  return m;
}

SendTimerActions Station::sendTimerActions() {
  SendTimerActions s;
  s.displaysPaused = [this] { return pauses_ > 0 || ending(); };
  s.refreshBoard = [this](int bay) {
    updateRunWindow();
    renderer_->pages.EngineRefreshLED(bay);
  };
  s.createBigLeds = [this] { renderer_->hall.CreateBigLEDS(); };
  s.drawClockLine = [this] { renderer_->hall.LEDBIGDrawDataCzas(); };
  s.animateHalls = [this] { renderer_->hall.AnimateLedsBig(); };
  s.insideWorkingHours = [this] { return insideWorkingHours(settings_, clock_.civilNow().hour); };
  s.clearHalls = [this] { renderer_->hall.ClearHallDisplays(); };
  s.sendHallImages = [this] { link_->SendHallImages(); };
  s.onError = [this](std::string_view step, std::string_view what) { reportFailure(step, what); };
  return s;
}

void Station::wireTimers() {
  MainTimer.setInterval(1000);
  TimerSendImage.setInterval(10);
  TimerSendImage.setTimerType(Qt::PreciseTimer);
  connect(&MainTimer, &QTimer::timeout, this, [this] { mainLogic_.tick(clock_.civilNow()); });
  connect(&TimerSendImage, &QTimer::timeout, this, [this] { sendLogic_.tick(); });
  heldBackTimer_.setSingleShot(true);
  connect(&heldBackTimer_, &QTimer::timeout, this, [this] {
    if (const std::size_t held = failures_.takeHeldBack(clock_.now()); held > 0) {
      sayHeldBack(held);
    } else {
      armHeldBack();  // the program's clock has not reached the minute's end yet
    }
  });
}

InfoBarLogic::Hooks Station::infoBarHooks() {
  InfoBarLogic::Hooks hooks;
  hooks.Internet =
      options_.internetCheck ? options_.internetCheck : [] { return systemHasInternetConnection(); };
  hooks.showInternet = [this](bool connected) {
    infoTexts_[static_cast<std::size_t>(InfoLabel::Internet)] =
        connected ? QStringLiteral("Połączono") : QStringLiteral("Brak");
    if (view_ != nullptr) view_->internetChanged(connected);
  };
  hooks.RefreshInfoBar = [this] { RefreshInfoBar(); };
  return hooks;
}

void Station::wireInfoBar() {
  TimerInternet.setInterval(1000);
  connect(&TimerInternet, &QTimer::timeout, this, [this] {
    runGuarded(
        "info bar", [this] { TimerInternetTimer(); }, reportStep_);
  });
}

Station::~Station() { shutDown(); }

Attachment Station::attachView(StationView& view) {
  view_ = &view;
  return Attachment([this, attached = &view] {
    if (view_ == attached) view_ = nullptr;
  });
}

void Station::switchOn(QTimer& timer, bool& afterPause) {
  if (ending()) return;
  if (pauses_ > 0) {
    afterPause = true;
    return;
  }
  // Switching on a running timer leaves it as it is; QTimer::start would restart it and so
  // stretch the current 10 ms step (a hall image 10 ms late every fifth second).
  if (!timer.isActive()) timer.start();
}

void Station::paused() {
  if (pauses_++ > 0 || ending()) return;
  afterPause_.main = MainTimer.isActive();
  afterPause_.send = TimerSendImage.isActive();
  afterPause_.speak = TimerSpeak.isActive();
  MainTimer.stop();
  TimerSendImage.stop();
  TimerSpeak.stop();
}

void Station::resumed() {
  // Once the program is ending, the exit's stop stands: a window closing or an upload ending
  // after it restarts nothing.
  if (--pauses_ > 0 || ending()) return;
  // A main timer that an upload's end set going keeps its step.
  if (afterPause_.main && !MainTimer.isActive()) MainTimer.start();
  if (afterPause_.send) TimerSendImage.start();
  if (afterPause_.speak) TimerSpeak.start();
}

void Station::mainTimerHeld() {
  paused();
  MainTimer.stop();  // also when an earlier upload set it going under the window's pause
}

void Station::mainTimerReleased() {
  resumed();
  if (ending()) return;
  // However the upload ended, the main timer runs again, also while the preferences window
  // stays open; its fifth tick leaves the send timer for the window's close.
  afterPause_.main = true;
  if (!MainTimer.isActive()) MainTimer.start();
}

void Station::stopTimers() {
  TimerSpeak.stop();
  announcements_->Stop();
  MainTimer.stop();
  TimerSendImage.stop();
  TimerInternet.stop();
}

void Station::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  stopTimers();
  // Failures held back in the last minute are counted before the end.
  heldBackTimer_.stop();
  if (const std::size_t held = failures_.takeAllHeldBack(); held > 0) sayHeldBack(held);
  // The receiver and the console's connections may be waiting to hand work over: release them
  // before the link and the console join their threads.
  handover_.shutDown();
  console_.reset();
  statusServer_.reset();  // joined before the status lines it reads go
  presence_.reset();
  // The last save handed over is written before the program ends.
  saver_.reset();
  // The link stays for the windows that hold it; its receiver hands nothing over any more.
  if (weatherThread_.joinable()) weatherThread_.join();
}

void Station::findOwnAddress() {
  tPogoda = {};
  // Steps that can fail end here like any handler's error; the caption keeps its plain text.
  runGuarded(
      "own address",
      [this] {
        // The settings are read later in the start, but the display network is needed here.
        log_.clear();
        if (!statusServerError_.isEmpty()) appendLog(statusServerError_);
        AppSettings network;
        if (const auto prefix = store_->readText("DisplayNetwork"); prefix.ok())
          network.DisplayNetwork = prefix.value;
        const auto log = [this](std::string_view l) { appendLog(QString::fromUtf8(l)); };
        const KernelAdapterSource kernel;
        getAdapters(options_.adapterSource ? *options_.adapterSource : kernel, Adapters, log);
        for (const std::string& l : ShowOnMemo(Adapters)) log(l);
        const tIP net = IP2Int(displayNetwork(network) + ".0", {0, 0, 0, 0});
        MyIP = RecognizeMyIP(Adapters, {net.IP[0], net.IP[1], net.IP[2]}, MyIP);
        caption_ += QStringLiteral(" IP:") + QString::fromStdString(MyIP.IPs);
      },
      reportStep_);
}

void Station::openConsole() {
  // Lines from the connection threads reach the log on the window thread in the order they come,
  // a turn at a time.
  consoleLog_ = [this](std::string line) {
    if (consoleLogFeed_.push(std::move(line)))
      QMetaObject::invokeMethod(
          this, [this] { nextConsoleLogTurn(); }, Qt::QueuedConnection);
  };
  ConsoleServerConfig config;
  config.address = options_.consoleAddress;
  config.port = options_.consolePort;
  config.limits.maxConnections = connectionCaps(openFileLimit()).console;
  ConsoleServer::Services services;
  services.window = &consoleWindow_;
  services.handover = &handover_;
  services.schedules = &schedules_;
  services.log = consoleLog_;
  std::string error;
  console_ = ConsoleServer::start(config, std::move(services), &error);
  if (!console_) {
    appendLog(QString::fromStdString(error));
    consoleCause_ = causeOf(error);
  }
}

void Station::nextConsoleLogTurn() {
  QTimer::singleShot(std::chrono::milliseconds(200), this, [this] {
    const LogFeed::Turn turn = consoleLogFeed_.take();
    for (const std::string& line : turn.lines) appendLog(QString::fromStdString(line));
    if (turn.more) nextConsoleLogTurn();
  });
}

SettingsEnvironment Station::settingsEnvironment() {
  SettingsEnvironment env;
  env.currentDirectory = QDir::currentPath().toStdString();
  env.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  env.runOpenRegistry = [this](bool on) { RunOpenRegistry(on); };
  env.createFolder = [](const std::string& folder) { QDir().mkdir(QString::fromStdString(folder)); };
  return env;
}

bool Station::RunOpenRegistry(bool on) {
  const AutostartEntry entry(AutostartEntry::defaultConfigHome());
  std::error_code error;
  if (on) {
    // Started in the data folder, where the announcement files' relative paths lead.
    std::error_code ec;
    std::filesystem::path folder = settings_.ProgramPath;
    if (!folder.empty()) folder = std::filesystem::absolute(folder, ec);
    error = entry.addIfMissing(QCoreApplication::applicationFilePath().toStdString(), folder);
  } else {
    error = entry.remove();
  }
  if (error)
    reportFailure("start with the session",
                  (on ? "Nie potrafię dodać wpisu " : "Nie potrafię usunąć wpisu ") + entry.file().string() +
                      " (" + writeErrorCause(error.value()) + ")");
  settings_.cbStartWindows = entry.exists();
  return settings_.cbStartWindows;
}

void Station::logError(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
  errorLog_.append(line);
  if (hooks_.errorLogSink) hooks_.errorLogSink(line);
}

void Station::reportFailure(std::string_view step, std::string_view what) {
  std::string key(step);
  key += '\0';
  key += what;
  const FailureGate::Admission admitted = failures_.admit(key, clock_.now());
  if (admitted.verdict == FailureGate::Verdict::HeldBack) armHeldBack();
  if (admitted.verdict != FailureGate::Verdict::Say) return;
  if (admitted.heldBack > 0) sayHeldBack(admitted.heldBack);
  logError(QStringLiteral("Błąd w kroku \"%1\": %2")
               .arg(QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size())),
                    QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size()))));
}

void Station::sayHeldBack(std::size_t count) {
  logError(QStringLiteral("Wstrzymane błędy: %1 (dziennik zapisuje najwyżej %2 nowych błędów na minutę; "
                          "każdy z nich zostanie zapisany, gdy wystąpi ponownie).")
               .arg(count)
               .arg(kFailuresPerMinute));
}

void Station::armHeldBack() {
  if (heldBackTimer_.isActive() || shutDown_ || !failures_.holding()) return;
  const auto end = failures_.minuteEnd();
  if (!end) return;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - clock_.now());
  heldBackTimer_.start(std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(60'000)));
}

QString Station::settingsHolding(const std::string& address) const {
  QStringList names;
  const auto holds = [&address](const auto& text) {
    const std::string held = text.utf8();
    const auto first = held.find_first_not_of(" \t");
    return first != std::string::npos &&
           held.substr(first, held.find_last_not_of(" \t") - first + 1) == address;
  };
  for (int n = 1; n <= 9; ++n)
    if (holds(buffers_->LEDS[static_cast<std::size_t>(n)].IPString))
      names << QStringLiteral("LED%1_IP").arg(n);
  for (int n = 1; n <= 2; ++n)
    if (holds(buffers_->LEDBig[static_cast<std::size_t>(n)].IPString))
      names << QStringLiteral("LEDBIG%1_IP").arg(n);
  return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

void Station::reportUnresolvable(const std::string& name) {
  // Said once per name (the resolver asks again each minute in silence), with the settings that
  // hold it, so the operator knows what to correct.
  logError(QStringLiteral("Adres \"%1\" (%2) nie jest poprawnym adresem IP ani nazwą, którą można odnaleźć; "
                          "dane do tego wyświetlacza nie są wysyłane.")
               .arg(QString::fromStdString(name), settingsHolding(name)));
}

void Station::reportSendFailed(const std::string& host, std::uint16_t port, const std::string& cause) {
  // The link tells each destination and cause once until that destination is reached again.
  logError(QStringLiteral("Nie potrafię wysłać danych na adres %1:%2 (%3): %4.")
               .arg(QString::fromStdString(host), QString::number(port), settingsHolding(host),
                    QString::fromStdString(cause)));
}

void Station::reportLevelsRefused(int number, const std::vector<std::pair<int, int>>& refused) {
  QStringList levels;
  for (const auto& [position, level] : refused) levels << QStringLiteral("%1: %2").arg(position).arg(level);
  const QString address =
      QString::fromStdString(buffers_->LEDS[static_cast<std::size_t>(number)].IPString.utf8());
  logError(
      QStringLiteral("Wyświetlacz nr %1 (%2) podał w tabeli jasności poziomy spoza 1..%3 (pozycja: poziom "
                     "%4); tych poziomów nie przyjęto, zostały poprzednie.")
          .arg(QString::number(number), address, QString::number(LightLevelMax),
               levels.join(QStringLiteral(", "))));
}

void Station::start() {
  seedDefaults(*buffers_);
  if (!store_->damageNote().empty()) logError(QString::fromStdString(store_->damageNote()));
  // An error while reading the settings must not end the program: the start goes on.
  runGuarded(
      "settings",
      [this] {
        // Settings that could not be read say nothing of the start-with-session entry: the check
        // box shows whether it is there.
        if (LoadRegistry(*store_, settings_, *buffers_, settingsEnvironment()) == LoadOutcome::Unreadable)
          settings_.cbStartWindows = AutostartEntry(AutostartEntry::defaultConfigHome()).exists();
      },
      reportStep_);
  if (const std::string note = store_->takeRefusedNote(); !note.empty())
    logError(QString::fromStdString(note));
  reportSettingsUnwritten(store_->writeFailureNote());
  // Temporary files of saves a kill interrupted (the lock keeps other copies from saving now).
  const std::filesystem::path settingsFolder =
      std::filesystem::path(store_->fileName().toStdString()).parent_path();
  for (const auto& left :
       removeProgramSaveTemporaries(settings_.ProgramPath, QDir::currentPath().toStdString(), settingsFolder,
                                    AutostartEntry(AutostartEntry::defaultConfigHome()).folder()))
    std::fprintf(stderr, "Usunięto plik tymczasowy przerwanego zapisu %s\n", left.c_str());
  if (console_) console_->setPeers(parseConsolePeers(settings_.ConsolePeersIP));
  if (view_ != nullptr) view_->settingsRead();
  updateRunWindow();

  for (const InfoLabel l : {InfoLabel::Temp, InfoLabel::Wilgoc, InfoLabel::Cisnienie, InfoLabel::Data,
                            InfoLabel::Zegar, InfoLabel::Internet})
    setInfoText(l, QStringLiteral("---"));
  setWeather({});
  TimerInternet.start();

  const std::filesystem::path folder(settings_.ProgramPath);
  const FileResult flash = LoadFlash(folder / "Flash.ZBR", *flash_);
  graphicDataLoaded_ = flash.ok();
  renderer_->drawn.forget();  // drawn with other glyphs
  if (!flash.ok()) boxes_->inform(caption_.toStdString(), flash.message, MessageIcon::Warning);
  const FileResult timetable = LoadRozklad(folder / "Rozklad.ZBR", *rozklad_);
  if (!timetable.ok()) {
    // What failed to load is not lost: the first save keeps its bytes beside it.
    if (timetable.status != FileStatus::Missing) saver_->keepBeforeWriting(folder / "Rozklad.ZBR");
    boxes_->inform(caption_.toStdString(), timetable.message, MessageIcon::Warning);
  }

  runGuarded(
      "schedules", [this] { rebuildSchedules(); }, reportStep_);
  link_->UDPC().SetHost(buffers_->LEDS[1].IPString.utf8());
  runGuarded(
      "display link", [this] { link_->UDP_Start(); }, reportStep_);
  reportPortsNotBound();
  switchOn(MainTimer, afterPause_.main);
}

void Station::reportPortsNotBound() {
  // Each service whose port could not be bound is said once; the program goes on without it.
  const auto said = [this](const char* kind, const std::string& port, const char* what, const QString& cause,
                           const char* without) {
    logError(QStringLiteral("Nie potrafię otworzyć portu %1 %2 %3 (%4); %5.")
                 .arg(QString::fromUtf8(kind), QString::fromStdString(port), QString::fromUtf8(what), cause,
                      QString::fromUtf8(without)));
  };
  if (!statusServer_)
    said("TCP", std::to_string(options_.statusPort), "strony stanu", statusServerCause_,
         "program działa bez strony stanu");
  if (!console_)
    said("TCP", std::to_string(options_.consolePort), "konsoli zdalnej", consoleCause_,
         "program działa bez konsoli zdalnej");
  if (const std::string cause = link_->ListenFailure(); !cause.empty())
    said("UDP", options_.link.listenPort, "odpowiedzi wyświetlaczy", QString::fromStdString(cause),
         "program nie odbiera odpowiedzi wyświetlaczy");
}

namespace {

// "4 min 50 s", "35 s": a wait as the operator reads it, rounded up to the second.
QString waitText(std::chrono::milliseconds wait) {
  const auto seconds =
      std::chrono::ceil<std::chrono::seconds>(std::max(wait, std::chrono::milliseconds(0))).count();
  if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
  return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

// How long the exit waits for a hall display restarting after an upload to answer again: a
// connection test every RestartAnswerPasses passes, at most RestartAnswerAttempts of them.
constexpr int RestartAnswerPasses = 100;
constexpr int RestartAnswerAttempts = 100;

}  // namespace

void Station::stopForExit() {
  if (stoppedForExit_) return;
  // The exit's pause, never released: no hour push, image strip or configuration push of a
  // closing window may follow the displays' switch to clock-only mode.
  stoppedForExit_ = true;
  stopTimers();
  if (upload_) {
    // An upload under way runs to its end: a controller whose flash it left half written would
    // show nothing. The displays are switched to the clock when it ends.
    exitAfterUpload_ = true;
    const int n = upload_->controller;
    const auto restart = RestartAnswerPasses * RestartAnswerAttempts * std::chrono::milliseconds(1);
    logError(
        QStringLiteral("Program zakończy pracę po zakończeniu uaktualniania wyświetlacza %1 (%2): jeszcze "
                       "około %3, a potem do %4 na jego ponowne uruchomienie. Przerwane uaktualnianie "
                       "zostawiłoby wyświetlacz z niepełną zawartością pamięci.")
            .arg(QString::number(n),
                 n >= 1 && n < LEDSlots
                     ? QString::fromStdString(buffers_->LEDS[static_cast<std::size_t>(n)].IPString.utf8())
                     : QStringLiteral("-"),
                 waitText(upload_->remaining ? upload_->remaining() : std::chrono::milliseconds(0)),
                 waitText(restart)));
    return;
  }
  runGuarded(
      "exit show status", [this] { link_->SendExitShowStatus(); }, reportStep_);
}

void Station::uploadBegan(UploadUnderWay upload) { upload_ = std::move(upload); }

void Station::uploadEnded() {
  const int controller = upload_ ? upload_->controller : 0;
  upload_.reset();
  if (!exitAfterUpload_) return;
  exitAfterUpload_ = false;
  // The exit that waited for the upload: the displays are switched to the clock now, the
  // uploaded one once it has restarted (its upload ended with the restart command).
  runGuarded(
      "exit show status",
      [this, controller] {
        waitForRestart(controller);
        link_->SendExitShowStatus();
      },
      reportStep_);
}

void Station::waitForRestart(int controller) {
  if (controller < 1 || controller >= LEDSlots) return;
  const auto& restarting = buffers_->LEDS[static_cast<std::size_t>(controller)].IPString;
  // Only a hall display is sent the clock mode.
  if (restarting.bytes() != buffers_->LEDS[1].IPString.bytes() &&
      restarting.bytes() != buffers_->LEDS[2].IPString.bytes())
    return;
  if (!link_->WaitForAnswer(controller, RestartAnswerPasses, RestartAnswerAttempts))
    logError(QStringLiteral("Wyświetlacz %1 (%2) nie odpowiedział po ponownym uruchomieniu; tryb zegara "
                            "zostaje mu wysłany mimo to.")
                 .arg(QString::number(controller), QString::fromStdString(restarting.utf8())));
}

bool Station::saveSettings() {
  bool saved = false;
  bool threw = true;  // a save that threw is said by the guard, not again here
  runGuarded(
      "settings",
      [&] {
        saved = SaveRegistry(*store_, settings_, *buffers_, settingsEnvironment());
        threw = false;
      },
      reportStep_);
  settingsUnsaved_ = !saved;
  if (!saved && !threw) {
    const std::string note = store_->writeFailureNote();
    reportSettingsUnwritten(
        note.empty() ? "Nie potrafię zapisać pliku ustawień " + store_->fileName().toStdString() : note);
  }
  return saved;
}

void Station::reportSettingsUnwritten(const std::string& note) {
  // A folder that cannot be written fails the start's write and the exit's alike: said once.
  if (note.empty() || note == settingsUnwrittenSaid_) return;
  settingsUnwrittenSaid_ = note;
  logError(QString::fromStdString(note));
}

void Station::rebuildSchedules() { schedules_.KreujDzisiejszeKursy(*rozklad_, clock_); }

void Station::updateRunWindow() {
  renderer_->inputs.runWindow.lead = comboIndex(settings_.cCommingKurs, kMinuteItems);
  renderer_->inputs.runWindow.after = comboIndex(settings_.cAfterKurs, kMinuteItems);
}

sRozklad& Station::beginTimetableEdit() {
  *working_ = *rozklad_;
  return *working_;
}

void Station::endTimetableEdit() {
  *rozklad_ = *working_;
  saveTimetable();
  runGuarded(
      "schedules", [this] { rebuildSchedules(); }, reportStep_);
  updateRunWindow();
  for (int bay = 1; bay <= PeronCount; ++bay) renderer_->pages.EngineRefreshLED(bay);
}

void Station::exportTimetable(const std::filesystem::path& nazwa, std::unique_ptr<const sRozklad> image) {
  saver_->save(nazwa, std::move(image));
}

Station::PreferencesParts Station::preferences() {
  return {*link_,    *buffers_,
          settings_, renderer_->colours,
          *this,     [this](bool on) { return RunOpenRegistry(on); }};
}

Station::UpgradeParts Station::upgrades() {
  return {*link_, *buffers_, *flash_, [this] { return graphicDataLoaded_; }, *this};
}

void Station::setBayPage(int bay, std::uint8_t page) {
  buffers_->LEDS[static_cast<std::size_t>(bay)].ShowType = page;
}

bool Station::infoLabelClicked(InfoBarLogic::Click kind) {
  infoBar_.clicked(kind);
  return infoBar_.InternetConnect;
}

void Station::saveTimetable() {
  const std::filesystem::path nazwa = std::filesystem::path(settings_.ProgramPath) / "Rozklad.ZBR";
  saver_->save(nazwa, *rozklad_);
}

// ---- Info bar ----

void Station::TimerInternetTimer() {
  TimerInternet.stop();
  RefreshDateTime();
  infoBar_.tick();
  if (!ending()) TimerInternet.start();
}

void Station::RefreshDateTime() {
  const QDateTime now = toQDateTime(clock_.civilNow());
  // The station's regional formats are the Polish ones (short date dd.MM.yyyy, long time
  // HH:mm:ss) whatever locale the computer was installed with: the date label also goes onto the
  // boards and the hall clock line, whose boxes are laid out for these widths.
  setInfoText(InfoLabel::Data, now.date().toString(QStringLiteral("dd.MM.yyyy")));
  setInfoText(InfoLabel::Zegar, now.time().toString(QStringLiteral("HH:mm:ss")));
}

void Station::RefreshInfoBar() {
  // With no weather service set up, the readings stay unknown, as without a connection.
  if (!infoBar_.InternetConnect || settings_.WeatherHost.empty()) {
    ++weatherFetch_;  // a reply still on its way is older than this: it is not shown
    for (const InfoLabel l : {InfoLabel::Temp, InfoLabel::Wilgoc, InfoLabel::Cisnienie})
      setInfoText(l, QStringLiteral("---"));
    setWeather({});
    return;
  }
  // The request runs on a thread of its own so the displays keep going; the reply is applied
  // here on the window thread. One request at a time.
  if (weatherBusy_) return;
  weatherBusy_ = true;
  if (weatherThread_.joinable()) weatherThread_.join();
  WeatherRequest request;
  request.host = settings_.WeatherHost;
  request.station = settings_.WeatherStation;
  const std::uint64_t fetch = ++weatherFetch_;
  weatherThread_ = std::thread([this, request, fetch] {
    WeatherReply reply = fetchWeather(request);
    QMetaObject::invokeMethod(
        this,
        [this, fetch, reply = std::move(reply)] {
          weatherBusy_ = false;
          if (fetch != weatherFetch_) return;
          runGuarded(
              "weather", [&] { applyWeather(reply); }, reportStep_);
        },
        Qt::QueuedConnection);
  });
}

void Station::applyWeather(const WeatherReply& reply) {
  if (!reply.ok) boxes_->inform(caption_.toStdString(), reply.errorText(), MessageIcon::Warning);
  const WeatherTexts texts = findWeatherTexts(reply.ok ? reply.body : std::string());
  setInfoText(InfoLabel::Temp, QString::fromStdString(texts.temperature) + QStringLiteral("°C"));
  setInfoText(InfoLabel::Wilgoc, QString::fromStdString(texts.humidity) + QStringLiteral("%"));
  setInfoText(InfoLabel::Cisnienie, QString::fromStdString(texts.pressure) + QStringLiteral("hPa"));
  setWeather(texts.reading());
}

void Station::setInfoText(InfoLabel label, const QString& text) {
  infoTexts_[static_cast<std::size_t>(label)] = text;
  // The boards draw the date and weather labels as they stand: keep their copy in step.
  auto& drawn = renderer_->inputs.infoBar;
  std::u16string* copy = label == InfoLabel::Data        ? &drawn.lData
                         : label == InfoLabel::Temp      ? &drawn.lTemp
                         : label == InfoLabel::Wilgoc    ? &drawn.lWilgoc
                         : label == InfoLabel::Cisnienie ? &drawn.lCisnienie
                                                         : nullptr;
  if (copy != nullptr) *copy = text.toStdU16String();
  if (view_ != nullptr) view_->infoTextChanged(label, text);
}

void Station::setWeather(const rPogoda& reading) {
  tPogoda = reading;
  renderer_->inputs.tPogoda = reading;
}

// ---- The diagnostic log ----

void Station::appendLog(const QString& line) {
  QString safe;
  safe.reserve(std::min<qsizetype>(line.size(), kLogLineLength) + 8);
  for (const QChar c : line) {
    if (safe.size() >= kLogLineLength) {
      safe += QStringLiteral("...");
      break;
    }
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      safe += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      safe += c;
    }
  }
  log_.push_back(safe);
  if (log_.size() > kLogLines) log_.pop_front();
  if (view_ != nullptr) view_->logAppended(safe);
}

QStringList Station::logLines() const { return QStringList(log_.begin(), log_.end()); }

}  // namespace pelorin
