#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "app/console_bridge.h"
#include "core/data_files.h"
#include "editors/timetable_files.h"
#include "platform/autostart.h"
#include "platform/ini_settings_store.h"
#include "platform/internet_check.h"
#include "platform/leftover_files.h"
#include "platform/open_files.h"
#include "voice/tts_mp3.h"
#include "platform/qt_dialogs.h"
#include "platform/window_caption.h"
#include "platform/window_fonts.h"

namespace pelorin {
namespace {

const QStringList kPages = {QStringLiteral("Pusty"), QStringLiteral("Zegar"), QStringLiteral("Data i czas"),
                            QStringLiteral("Pogoda"), QStringLiteral("Najbliższy kurs")};

// The preview picture: each LED a 2 x 2 block, in the window's own pixel format, so painting
// it needs neither scaling nor conversion.
QImage toQImage(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  QImage out(image.width * 2, image.height * 2, QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* row0 = reinterpret_cast<QRgb*>(out.scanLine(2 * y));
    auto* row1 = reinterpret_cast<QRgb*>(out.scanLine(2 * y + 1));
    const std::uint8_t* src =
        image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3;
    for (int x = 0; x < image.width; ++x, src += 3) {
      const QRgb c = qRgb(src[0], src[1], src[2]);
      row0[2 * x] = row0[2 * x + 1] = row1[2 * x] = row1[2 * x + 1] = c;
    }
  }
  return out;
}

constexpr int kLogLines = 2000;        // lines the hidden log keeps
constexpr int kLogLineLength = 1000;  // characters of one line

QImage blackImage(int w, int h) {
  QImage img(w * 2, h * 2, QImage::Format_RGB32);
  img.fill(Qt::black);
  return img;
}

QDateTime toQDateTime(const CivilTime& t) {
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

}  // namespace

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  emit clicked();
}

PreviewLabel::PreviewLabel(int tag, QWidget* parent) : QWidget(parent), tag_(tag) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewLabel::setImage(const QImage& image) {
  image_ = image;
  update();
}

void PreviewLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (image_.isNull()) {
    painter.fillRect(event->rect(), Qt::black);
  } else {
    painter.drawImage(event->rect(), image_, event->rect());
  }
}

void PreviewLabel::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  emit menuRequested(tag_, event->globalPos());
}

void PreviewLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  emit doubleClicked(tag_);
}

TMainForm::TMainForm(const Clock& clock, MainFormOptions options, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      options_(std::move(options)),
      store_(std::make_unique<IniSettingsStore>(options_.settingsFolder)),
      buffers_(std::make_unique<LedBuffers>()),
      rozklad_(std::make_unique<sRozklad>()),
      working_(std::make_unique<sRozklad>()),
      flash_(std::make_unique<sflashMono>()),
      mainLogic_({}),
      sendLogic_({}) {
  setWindowTitle(
      QStringLiteral("%1 %2").arg(QString::fromUtf8(kProgramTitle), QString::fromUtf8(kProgramRelease)));
  nameAfterCaption(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);

  renderer_ = std::make_unique<LedRenderer>(*buffers_, *flash_, schedules_, clock_);
  renderer_->previewChanged = [this](PreviewKind kind, int number) { previewChanged(kind, number); };

  // Loading the window opens the UDP client to the controllers (its receiver starts later).
  EventPump pump;
  pump.processEvents = [] { QCoreApplication::processEvents(); };
  link_ = std::make_unique<DisplayLink>(*buffers_, handover_, clock_, pump, options_.link);
  link_->UDPC().Resolver().onUnresolvable = [this](const std::string& name) { reportUnresolvable(name); };
  // The status page's server listens from here on; the own address comes in FormCreate.
  presence_ = std::make_unique<PresenceBroadcast>(link_->UDPC(), tIP{}, options_.presencePort,
                                                  [this](std::string_view l) { appendLog(QString::fromUtf8(l)); });
  try {
    // Connections get what the open-file limit leaves beside the program's own files.
    GateLimits limits;
    limits.maxConnections = connectionCaps(openFileLimit()).statusPage;
    statusServer_ = std::make_unique<StatusServer>([this] { return statusPage_.current(); },
                                                   options_.statusPort, "", limits);
  } catch (const std::exception& e) {
    statusServerError_ = QStringLiteral("Status page not served: ") + QString::fromUtf8(e.what());
  }

  boxes_ = options_.boxes != nullptr ? options_.boxes : &messages_;
  // A failed save is reported on the window thread; the save itself ran on the saver's thread.
  saver_ = std::make_unique<TimetableSaver>([this](const std::filesystem::path& nazwa, const FileResult& result) {
    if (result.ok()) return;
    const int error = result.error;
    QMetaObject::invokeMethod(this, [this, nazwa, error] { showSaveFailure(nazwa, error); }, Qt::QueuedConnection);
  });

  // The working copy's memory is touched once here: a fresh 8.5 MB buffer at each opening of the
  // timetable window could hold the window thread for tens of milliseconds in page faults.
  std::memset(static_cast<void*>(working_.get()), 0, sizeof(sRozklad));

  buildLayout();
  buildMenus();

  Announcements::Seams voiceSeams;
  voiceSeams.switchSpeakTimer = [this](bool on) {
    if (!on) {
      TimerSpeak.stop();
    } else if (!TimerSpeak.isActive()) {
      TimerSpeak.start();
    }
  };
  voiceSeams.playFile = [](const std::filesystem::path& file, int volume, std::stop_token stop) {
    return voice::TTS2MP3().GoPlay(file, volume, stop);
  };
  voiceSeams.log = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  announcements_ = std::make_unique<Announcements>(clock_, settings_, schedules_, *rozklad_, handover_,
                                                   std::move(voiceSeams));
  TimerSpeak.setInterval(100);
  connect(&TimerSpeak, &QTimer::timeout, this,
          [this] { runGuarded("announcements", [this] { announcements_->TimerSpeakTimer(); }, {}); });
  MainTimerActions m;
  // Switching on a running timer leaves it as it is; QTimer::start would restart it and so
  // stretch the current 10 ms step (a hall image 10 ms late every fifth second).
  m.switchSendTimerOn = [this] {
    if (!TimerSendImage.isActive()) TimerSendImage.start();
  };
  m.recoveryBigImages = [this] { RecoveryBigImages(); };
  m.makePlayList = [this] { announcements_->MakePlayList(); };
  m.testInternetConnection = [this] { infoBar_.TestInternetConnection(); };
  m.sendClockToClockDisplay = [this] { link_->Send_DateTime(3); };
  m.sendConfigsToLED = [this] { link_->SendConfigsToLED(); };
  m.rebuildSchedules = [this] { rebuildSchedules(); };
  m.broadcastPresence = [this] { presence_->Send_PresentServer(); };
  m.rebuildStatusLines = [this] {
    statusPage_.MakeCurrentState(schedules_, renderer_->inputs.runWindow, clock_.civilNow(), tPogoda);
  };
  mainLogic_ = MainTimerLogic(std::move(m));

  SendTimerActions s;
  s.preferencesShowing = [this] { return preferencesShowing && preferencesShowing(); };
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
  sendLogic_ = SendTimerLogic(std::move(s));

  MainTimer.setInterval(1000);
  TimerSendImage.setInterval(10);
  TimerSendImage.setTimerType(Qt::PreciseTimer);
  TimerInternet.setInterval(1000);
  infoBar_.Internet = [] { return systemHasInternetConnection(); };
  infoBar_.showInternet = [this](bool connected) { setInternetLabel(connected); };
  infoBar_.RefreshInfoBar = [this] { RefreshInfoBar(); };
  connect(&MainTimer, &QTimer::timeout, this, [this] { mainLogic_.tick(clock_.civilNow()); });
  connect(&TimerSendImage, &QTimer::timeout, this, [this] { sendLogic_.tick(); });
  connect(&TimerInternet, &QTimer::timeout, this,
          [this] { runGuarded("info bar", [this] { TimerInternetTimer(); }, {}); });

  FormCreate();
  // Open once the window exists (and after the log's start), serving nobody until the settings
  // are read at start.
  openConsole();
}

TMainForm::~TMainForm() {
  TimerSpeak.stop();
  announcements_->Stop();
  MainTimer.stop();
  TimerSendImage.stop();
  TimerInternet.stop();
  // The receiver and the console's connections may be waiting to hand work over: release them
  // before the link and the console join their threads.
  handover_.shutDown();
  console_.reset();
  statusServer_.reset();  // joined before the status lines it reads go
  presence_.reset();
  // The last save handed over is written before the program ends.
  saver_.reset();
  link_.reset();
  if (weatherThread_.joinable()) weatherThread_.join();
}

void TMainForm::FormCreate() {
  tPogoda = {};
  // Steps that can fail end here like any handler's error; the caption keeps its design text.
  runGuarded("form create",
             [this] {
               // The timetable window's year belongs to the editors. The settings are read later in
               // the start, but the display network is needed here.
               Memo2->clear();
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
               presence_ = std::make_unique<PresenceBroadcast>(link_->UDPC(), MyIP, options_.presencePort, log);
               setWindowTitle(windowTitle() + QStringLiteral(" IP:") + QString::fromStdString(MyIP.IPs));
             },
             {});
}

void TMainForm::buildLayout() {
  // The hidden diagnostic log: adapters at start, the network services' lines later.
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setAccessibleName(QStringLiteral("Memo2"));
  Memo2->setReadOnly(true);
  Memo2->setMaximumBlockCount(kLogLines);
  Memo2->hide();

  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
  setPalette(grey);
  setAutoFillBackground(true);
  setFont(windowFont(FontFace::Tahoma, 11));

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  root->addLayout(top);
  const auto infoBox = [&](const QString& caption, ClickLabel*& label, const QString& name,
                           const QString& hint) {
    auto* box = new QGroupBox(caption, this);
    auto* l = new QVBoxLayout(box);
    label = new ClickLabel(QStringLiteral("---"), box);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(hint);
    label->setMinimumWidth(110);
    l->addWidget(label);
    top->addWidget(box);
  };
  infoBox(QStringLiteral("Internet"), lInternet, QStringLiteral("lInternet"),
          QStringLiteral("Kliknij by sprawdzić połączenie"));
  infoBox(QStringLiteral("Wilgotność"), lWilgoc, QStringLiteral("lWilgoc"),
          QStringLiteral("Kliknij by pobrać wilgotność z sieci Internet"));
  infoBox(QStringLiteral("Temperatura"), lTemp, QStringLiteral("lTemp"),
          QStringLiteral("Kliknij by pobrać temperaturę z sieci Internet"));
  infoBox(QStringLiteral("Czas"), lZegar, QStringLiteral("lZegar"),
          QStringLiteral("Kliknij by zsynchronizować czas w komputerze serwerem czasu w sieci Internet"));
  infoBox(QStringLiteral("Data"), lData, QStringLiteral("lData"),
          QStringLiteral("Kliknij by zsynchronizować datę w komputerze serwerem daty w sieci Internet"));
  infoBox(QStringLiteral("Ciśnienie"), lCisnienie, QStringLiteral("lCisnienie"),
          QStringLiteral("Kliknij by pobrać ciśnienie z sieci Internet"));
  auto* options = new QGroupBox(QStringLiteral("Opcje"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  auto* refresh = new QPushButton(QStringLiteral("Odśwież ekrany"), options);
  optionsLayout->addWidget(refresh);
  top->addWidget(options);
  connect(refresh, &QPushButton::clicked, this, [this] {
    runGuarded("refresh",
               [this] {
                 makePreviews();
                 RecoveryBigImages();
               },
               {});
  });

  connect(lInternet, &ClickLabel::clicked, this, [this] {
    labelClicked(QStringLiteral("Potwierdzam dostęp do sieci Internet"),
                 QStringLiteral("Brak dostępu do sieci Internet"), InfoBarLogic::Click::Reading);
  });
  connect(lTemp, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr temperatury"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr temperatury jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  connect(lWilgoc, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr wilgotności"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr wilgotności jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  connect(lCisnienie, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr ciśnienia"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr ciśnienia jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  for (ClickLabel* l : {lData, lZegar}) {
    connect(l, &ClickLabel::clicked, this, [this] {
      const QString text =
          QStringLiteral("Synchronizowanie czasu dostepne tylko z poziomu preferencji Windows");
      labelClicked(text, text, InfoBarLogic::Click::DateOrTime);
    });
  }

  auto* body = new QHBoxLayout;
  root->addLayout(body);
  auto* bays = new QGridLayout;
  body->addLayout(bays);
  for (int n = 1; n <= 9; ++n) {
    auto* box = new QGroupBox(QStringLiteral("Stanowisko %1").arg(n), this);
    auto* l = new QVBoxLayout(box);
    auto* combo = new QComboBox(box);
    combo->addItems(kPages);
    combo->setCurrentIndex(0);
    combo->setProperty("tag", n);
    combo->setObjectName(QStringLiteral("ccPeron%1").arg(n));
    auto* preview = new PreviewLabel(n, box);
    preview->setFixedSize(2 * LEDX, 2 * LEDY);
    l->addWidget(combo);
    l->addWidget(preview);
    // Bays 1, 4, 7 in the left column, 2, 5, 8 in the middle, 3, 6, 9 on the right.
    bays->addWidget(box, (n - 1) / 3, (n - 1) % 3);
    ccPeron[static_cast<std::size_t>(n)] = combo;
    iLED[static_cast<std::size_t>(n)] = preview;
    connect(combo, &QComboBox::currentIndexChanged, this, [this, n](int index) {
      buffers_->LEDS[static_cast<std::size_t>(n)].ShowType = static_cast<std::uint8_t>(index < 0 ? 0 : index);
    });
  }
  auto* halls = new QVBoxLayout;
  body->addLayout(halls);
  for (int tag : {10, 11}) {
    auto* box = new QGroupBox(
        tag == 10 ? QStringLiteral("Przy stanowisku 1") : QStringLiteral("Przy stanowisku 9"), this);
    auto* l = new QVBoxLayout(box);
    auto* preview = new PreviewLabel(tag, box);
    preview->setFixedSize(2 * LEDBIGX, 2 * cLEDBIGY);
    l->addWidget(preview);
    halls->addWidget(box);
    iLED[static_cast<std::size_t>(tag)] = preview;
  }
  for (int tag = 1; tag <= 11; ++tag) {
    connect(iLED[static_cast<std::size_t>(tag)], &PreviewLabel::doubleClicked, this,
            [this](int t) { PokazDzisiejszeKursy(t); });
    connect(iLED[static_cast<std::size_t>(tag)], &PreviewLabel::menuRequested, this, [this](int t, QPoint at) {
      previewMenu(t)->popup(at);
    });
  }
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TMainForm::openConsole() {
  // Lines from the connection threads reach the log on the window thread in the order they come,
  // a turn at a time.
  ConsoleLog log = [this](std::string line) {
    if (consoleLog_.push(std::move(line)))
      QMetaObject::invokeMethod(this, [this] { nextConsoleLogTurn(); }, Qt::QueuedConnection);
  };
  consoleBridge_ = std::make_unique<ConsoleBridge>(*this, handover_, log);
  ConsoleServerConfig config;
  config.address = options_.consoleAddress;
  config.port = options_.consolePort;
  config.limits.maxConnections = connectionCaps(openFileLimit()).console;
  ConsoleServer::Services services;
  services.window = consoleBridge_.get();
  services.handover = &handover_;
  services.schedules = &schedules_;
  services.log = log;
  std::string error;
  console_ = ConsoleServer::start(config, std::move(services), &error);
  if (!console_) appendLog(QString::fromStdString(error));
}

void TMainForm::nextConsoleLogTurn() {
  QTimer::singleShot(std::chrono::milliseconds(200), this, [this] {
    const LogFeed::Turn turn = consoleLog_.take();
    for (const std::string& line : turn.lines) appendLog(QString::fromStdString(line));
    if (turn.more) nextConsoleLogTurn();
  });
}

void TMainForm::InitiationStartProgram() { seedDefaults(*buffers_); }

SettingsEnvironment TMainForm::settingsEnvironment() const {
  SettingsEnvironment env;
  env.currentDirectory = QDir::currentPath().toStdString();
  env.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  env.runOpenRegistry = [this](bool on) {
    const AutostartEntry entry(AutostartEntry::defaultConfigHome());
    if (on) {
      // Started in the data folder, where the announcement files' relative paths lead.
      std::error_code ec;
      std::filesystem::path folder = settings_.ProgramPath;
      if (!folder.empty()) folder = std::filesystem::absolute(folder, ec);
      entry.addIfMissing(QCoreApplication::applicationFilePath().toStdString(), folder);
    } else {
      entry.remove();
    }
  };
  env.createFolder = [](const std::string& folder) { QDir().mkdir(QString::fromStdString(folder)); };
  return env;
}

void TMainForm::logError(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
  errorLog_.append(line);
  if (errorLogSink) errorLogSink(line);
}

void TMainForm::reportUnresolvable(const std::string& name) {
  // Said once per name (the resolver asks again each minute in silence), with the settings that
  // hold it, so the operator knows what to correct.
  QStringList settings;
  for (int n = 1; n <= 9; ++n)
    if (buffers_->LEDS[static_cast<std::size_t>(n)].IPString.utf8() == name) settings << QStringLiteral("LED%1_IP").arg(n);
  for (int n = 1; n <= 2; ++n)
    if (buffers_->LEDBig[static_cast<std::size_t>(n)].IPString.utf8() == name)
      settings << QStringLiteral("LEDBIG%1_IP").arg(n);
  logError(QStringLiteral("Adres \"%1\" (%2) nie jest poprawnym adresem IP ani nazwą, którą można odnaleźć; "
                          "dane do tego wyświetlacza nie są wysyłane.")
               .arg(QString::fromStdString(name), settings.isEmpty() ? QStringLiteral("-") : settings.join(QStringLiteral(", "))));
}

void TMainForm::StartProgram() {
  InitiationStartProgram();
  if (!store_->damageNote().empty()) logError(QString::fromStdString(store_->damageNote()));
  // An error while reading the settings must not end the program: the start goes on.
  runGuarded("settings", [this] { LoadRegistry(*store_, settings_, *buffers_, settingsEnvironment()); }, {});
  if (const std::string note = store_->writeFailureNote(); !note.empty())
    logError(QString::fromStdString(note));
  // Temporary files of saves a kill interrupted (the lock keeps other copies from saving now).
  const std::filesystem::path settingsFolder =
      std::filesystem::path(store_->fileName().toStdString()).parent_path();
  for (const auto& left :
       removeProgramSaveTemporaries(settings_.ProgramPath, QDir::currentPath().toStdString(), settingsFolder))
    std::fprintf(stderr, "Usunięto plik tymczasowy przerwanego zapisu %s\n", left.c_str());
  if (console_) console_->setPeers(parseConsolePeers(settings_.ConsolePeersIP));
  for (int n = 1; n <= 9; ++n) {
    const QSignalBlocker block(ccPeron[static_cast<std::size_t>(n)]);
    ccPeron[static_cast<std::size_t>(n)]->setCurrentIndex(
        buffers_->LEDS[static_cast<std::size_t>(n)].ShowType);
  }
  updateRunWindow();

  for (ClickLabel* l : {lTemp, lWilgoc, lCisnienie, lData, lZegar, lInternet})
    setInfoText(l, QStringLiteral("---"));
  setWeather({});
  TimerInternet.start();

  makePreviews();

  const std::filesystem::path folder(settings_.ProgramPath);
  const FileResult flash = LoadFlash(folder / "Flash.ZBR", *flash_);
  graphicDataLoaded_ = flash.ok();
  if (!flash.ok()) messages_.inform(windowTitle().toStdString(), flash.message, MessageIcon::Warning);
  const FileResult timetable = LoadRozklad(folder / "Rozklad.ZBR", *rozklad_);
  if (!timetable.ok()) messages_.inform(windowTitle().toStdString(), timetable.message, MessageIcon::Warning);

  runGuarded("schedules", [this] { rebuildSchedules(); }, {});
  link_->UDPC().SetHost(buffers_->LEDS[1].IPString.utf8());
  runGuarded("display link", [this] { link_->UDP_Start(); }, {});
  MainTimer.start();
}

void TMainForm::rebuildSchedules() { schedules_.KreujDzisiejszeKursy(*rozklad_, clock_); }

void TMainForm::updateRunWindow() {
  renderer_->inputs.runWindow.lead = comboIndex(settings_.cCommingKurs, kMinuteItems);
  renderer_->inputs.runWindow.after = comboIndex(settings_.cAfterKurs, kMinuteItems);
}

void TMainForm::makePreviews() {
  for (auto& b : shownBoards_) b.reset();
  for (auto& h : shownHalls_) h.reset();
  for (int n = 1; n <= 9; ++n) previewImages_[static_cast<std::size_t>(n)] = blackImage(LEDX, LEDY);
  for (int n = 10; n <= 11; ++n) previewImages_[static_cast<std::size_t>(n)] = blackImage(LEDBIGX, cLEDBIGY);
  for (std::size_t n = 1; n <= 11; ++n) showPreview(n);
}

void TMainForm::RecoveryBigImages() {
  for (int n = 1; n <= 11; ++n) {
    PreviewLabel* p = iLED[static_cast<std::size_t>(n)];
    p->setEnabled(true);
    showPreview(static_cast<std::size_t>(n));
    p->show();
    p->update();
  }
}

void TMainForm::previewChanged(PreviewKind kind, int number) {
  // Most redraws leave the picture as it was: compare the pixels first, and convert and repaint
  // only a preview whose picture changed.
  std::size_t tag = 0;
  QImage image;
  if (kind == PreviewKind::Board && number >= 1 && number <= 9) {
    tag = static_cast<std::size_t>(number);
    const auto& screen = buffers_->LEDS[tag].screen;
    if (shownBoards_[tag] && *shownBoards_[tag] == screen) return;
    shownBoards_[tag] = screen;
    image = toQImage(renderer_->boardPreview(number));
  } else if (kind == PreviewKind::Hall && (number == 1 || number == 2)) {
    tag = static_cast<std::size_t>(9 + number);
    const auto& screen = buffers_->LEDBig[static_cast<std::size_t>(number)].screen;
    auto& shown = shownHalls_[static_cast<std::size_t>(number)];
    if (shown && *shown == screen) return;
    shown = screen;
    image = toQImage(renderer_->hallPreview(number));
  } else {
    return;
  }
  previewImages_[tag] = std::move(image);
  showPreview(tag);
}

void TMainForm::showPreview(std::size_t tag) { iLED[tag]->setImage(previewImages_[tag]); }

void TMainForm::stayOnTop() {
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) {
    const QRect g = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setGeometry(g);
    show();
  }
  raise();
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  raise();
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  stayOnTop();
}

void TMainForm::endSession() {
  sessionEnding_ = true;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed_) {
    bool yes = sessionEnding_;
    if (!yes) {
      runGuarded(
          "exit question",
          [&] {
            yes = exitQuestion ? exitQuestion()
                               : messages_.ask("Zapytanie",
                                               "Czy chcesz wyjść z programu?\r\nPamiętaj, że program nadzoruje pracą "
                                               "wyświetlaczy, bez tego każdy wyświetlacz będzie wyświetlał tylko godzinę.");
          },
          {});
    }
    if (!yes) {
      event->ignore();
      return;
    }
    exitConfirmed_ = true;
    // No hour push or image strip may follow the displays' switch to clock-only mode.
    TimerSpeak.stop();
    announcements_->Stop();
    MainTimer.stop();
    TimerSendImage.stop();
    TimerInternet.stop();
    runGuarded("exit show status", [this] { link_->SendExitShowStatus(); }, {});
  }
  bool saved = false;
  runGuarded("settings", [&] { saved = SaveRegistry(*store_, settings_, *buffers_, settingsEnvironment()); },
             {});
  settingsUnsaved_ = !saved;
  if (!saved) {
    const std::string note = store_->writeFailureNote();
    logError(note.empty() ? QStringLiteral("Nie potrafię zapisać pliku ustawień ") + store_->fileName()
                          : QString::fromStdString(note));
  }
  event->accept();
}

// ---- Info bar ----

void TMainForm::TimerInternetTimer() {
  TimerInternet.stop();
  RefreshDateTime();
  infoBar_.tick();
  TimerInternet.start();
}

void TMainForm::RefreshDateTime() {
  const QDateTime now = toQDateTime(clock_.civilNow());
  // The station's regional formats are the Polish ones (short date dd.MM.yyyy, long time
  // HH:mm:ss) whatever locale the computer was installed with: the date label also goes onto the
  // boards and the hall clock line, whose boxes are laid out for these widths.
  setInfoText(lData, now.date().toString(QStringLiteral("dd.MM.yyyy")));
  setInfoText(lZegar, now.time().toString(QStringLiteral("HH:mm:ss")));
}

void TMainForm::setInternetLabel(bool connected) {
  QPalette p = lInternet->palette();
  p.setColor(QPalette::Window, connected ? QColor(128, 255, 128) : QColor(255, 64, 64));
  lInternet->setPalette(p);
  lInternet->setAutoFillBackground(true);
  lInternet->setText(connected ? QStringLiteral("Połączono") : QStringLiteral("Brak"));
}

void TMainForm::RefreshInfoBar() {
  // With no weather service set up, the readings stay unknown, as without a connection.
  if (!infoBar_.InternetConnect || settings_.WeatherHost.empty()) {
    ++weatherFetch_;  // a reply still on its way is older than this: it is not shown
    for (ClickLabel* l : {lTemp, lWilgoc, lCisnienie}) setInfoText(l, QStringLiteral("---"));
    setWeather({});
    return;
  }
  // The request runs on a thread of its own so the displays keep going; the reply is applied
  // here on the window thread. One request at a time.
  if (weatherBusy_.exchange(true)) return;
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
          runGuarded("weather", [&] { applyWeather(reply); }, {});
        },
        Qt::QueuedConnection);
  });
}

void TMainForm::applyWeather(const WeatherReply& reply) {
  if (!reply.ok) messages_.inform(windowTitle().toStdString(), reply.errorText(), MessageIcon::Warning);
  const WeatherTexts texts = findWeatherTexts(reply.ok ? reply.body : std::string());
  setInfoText(lTemp, QString::fromStdString(texts.temperature) + QStringLiteral("°C"));
  setInfoText(lWilgoc, QString::fromStdString(texts.humidity) + QStringLiteral("%"));
  setInfoText(lCisnienie, QString::fromStdString(texts.pressure) + QStringLiteral("hPa"));
  setWeather(texts.reading());
}

void TMainForm::setInfoText(ClickLabel* label, const QString& text) {
  label->setText(text);
  // The boards draw the date and weather labels as they stand: keep their copy in step.
  auto& drawn = renderer_->inputs.infoBar;
  std::u16string* copy = label == lData        ? &drawn.lData
                         : label == lTemp      ? &drawn.lTemp
                         : label == lWilgoc    ? &drawn.lWilgoc
                         : label == lCisnienie ? &drawn.lCisnienie
                                               : nullptr;
  if (copy != nullptr) *copy = text.toStdU16String();
}

void TMainForm::setWeather(const rPogoda& reading) {
  tPogoda = reading;
  renderer_->inputs.tPogoda = reading;
}

QString TMainForm::weatherLabels() const {
  return lTemp->text() + QLatin1Char('|') + lWilgoc->text() + QLatin1Char('|') + lCisnienie->text();
}

void TMainForm::labelClicked(const QString& connectedText, const QString& offlineText,
                             InfoBarLogic::Click kind) {
  runGuarded("info bar click",
             [&] {
               infoBar_.clicked(kind);
               messages_.inform(windowTitle().toStdString(),
                                (infoBar_.InternetConnect ? connectedText : offlineText).toStdString());
             },
             {});
}

void TMainForm::appendLog(const QString& line) {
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
  Memo2->appendPlainText(safe);
}

QStringList TMainForm::logLines() const {
  QStringList lines = Memo2->toPlainText().split(QLatin1Char('\n'));
  if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
  return lines;
}

}  // namespace pelorin

// ---- Menus, the pop-up and the windows they open ----

namespace pelorin {

void TMainForm::buildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setNativeMenuBar(false);  // in the window, also where the desktop has a global menu
  layout()->setMenuBar(menuBar_);
  const auto item = [this](QMenu* menu, const QString& name, const QString& text, auto action) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, action] { runGuarded("menu", [&] { (this->*action)(); }, {}); });
    return a;
  };
  QMenu* rozklad = menuBar_->addMenu(QStringLiteral("Rozkład jazdy"));
  rozklad->setObjectName(QStringLiteral("RozkladJazdy"));
  item(rozklad, QStringLiteral("EdytorKursow"), QStringLiteral("Edytor kursów"), &TMainForm::EdytorKursowClick);
  QMenu* podglad = rozklad->addMenu(QStringLiteral("Podgląd tabliczek"));
  podglad->setObjectName(QStringLiteral("PodgladTabliczek"));
  for (int n = 1; n <= PeronSlots; ++n) {
    QAction* a = podglad->addAction(QStringLiteral("Stanowisko %1").arg(n));
    a->setObjectName(QStringLiteral("Stanowisko%1").arg(n));
    a->setVisible(n <= PeronCount);  // 10 and 11 exist hidden
    connect(a, &QAction::triggered, this, [this, n] { PokazDzisiejszeKursy(n); });
  }
  QMenu* opcje = menuBar_->addMenu(QStringLiteral("Opcje"));
  opcje->setObjectName(QStringLiteral("Opcje"));
  item(opcje, QStringLiteral("Kalendarz"), QStringLiteral("Kalendarz"), &TMainForm::KalendarzClick);
  item(opcje, QStringLiteral("Preferencje"), QStringLiteral("Preferencje"), &TMainForm::PreferencjeClick);
  item(opcje, QStringLiteral("Dyspozytor"), QStringLiteral("Dyspozytor"), &TMainForm::DyspozytorClick);
  QMenu* autor = menuBar_->addMenu(QStringLiteral("Autor"));
  autor->setObjectName(QStringLiteral("Autor"));
  item(autor, QStringLiteral("Informacja"), QStringLiteral("Informacja"), &TMainForm::InformacjaClick);
  for (QMenu* m : {rozklad, opcje, autor}) connect(m, &QMenu::aboutToShow, this, [this] { updateMenus(); });

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu1"));
  const auto pm = [this](const QString& name, const QString& text, const std::function<void()>& action) {
    QAction* a = popup_->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [action] { runGuarded("pop-up", action, {}); });
    return a;
  };
  pm(QStringLiteral("pmPokazEdytuj"), QStringLiteral("Pokaż/edytuj dzisiejszy rozkład"),
     [this] { PokazDzisiejszeKursy(popupTag_); });
  pm(QStringLiteral("pmEdytujOgolny"), QStringLiteral("Edytuj ogólny rozkład"), [this] { EdytorKursowClick(); });
  popup_->addSeparator();
  // The display items set the bay's page as its combo does.
  struct Page {
    const char* name;
    const char* text;
    int page;
  };
  for (const Page& p : {Page{"pmNic", "Nic nie wyświetlaj", 0}, Page{"pmNajblizszy", "Wyświetl najbliższy kurs", 4},
                        Page{"pmCzas", "Wyświetl Czas", 1}, Page{"pmDataCzas", "Wyświetl datę i czas", 2},
                        Page{"pmPogoda", "Wyświetl dane pogodowe", 3}}) {
    QAction* a = pm(QString::fromUtf8(p.name), QString::fromUtf8(p.text), [this, page = p.page] {
      if (popupTag_ >= 1 && popupTag_ <= PeronCount)
        ccPeron[static_cast<std::size_t>(popupTag_)]->setCurrentIndex(page);
    });
    a->setProperty("displayItem", true);
  }
  updateMenus();
}

void TMainForm::updateMenus() {
  const auto enable = [this](const char* name, bool on) {
    if (auto* a = findChild<QAction*>(QString::fromUtf8(name))) a->setEnabled(on);
  };
  enable("EdytorKursow", static_cast<bool>(openTimetable));
  enable("Kalendarz", static_cast<bool>(openCalendar));
  enable("Preferencje", static_cast<bool>(openPreferences));
  enable("Dyspozytor", static_cast<bool>(openDispatcher));
  enable("Informacja", static_cast<bool>(openAbout));
  enable("pmEdytujOgolny", static_cast<bool>(openTimetable));
}

QMenu* TMainForm::previewMenu(int tag) {
  popupTag_ = tag;
  updateMenus();
  for (QAction* a : popup_->actions()) {
    if (a->property("displayItem").toBool()) a->setEnabled(tag >= 1 && tag <= PeronCount);
  }
  return popup_;
}

void TMainForm::withoutTopmost(const std::function<void()>& window) {
  // Out of the topmost band while the modal window is open, so it is not hidden behind us; back
  // in it afterwards, whatever the window did. The band is changed on the native window in
  // place: re-creating it would cost the window thread a full repaint of every panel.
  const auto band = [this](bool on) {
    const Qt::WindowFlags flags =
        on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint;
    overrideWindowFlags(flags);
    if (QWindow* w = windowHandle()) w->setFlags(flags);
  };
  band(false);
  struct Back {
    std::function<void(bool)> band;
    TMainForm* form;
    ~Back() {
      band(true);
      if (form->isVisible()) form->raise();
    }
  } back{band, this};
  window();
}

void TMainForm::PokazDzisiejszeKursy(int nrLED) {
  if (!openDaySchedule || nrLED < 1 || nrLED > PeronSlots) return;
  runGuarded("day schedule", [&] { withoutTopmost([&] { openDaySchedule(nrLED); }); }, {});
}

void TMainForm::EdytorKursowClick() {
  if (!openTimetable) return;
  // The window edits a working copy: today's schedules hold timetable positions, which an
  // insert, delete, sort or import would move under the boards and the play list meanwhile.
  *working_ = *rozklad_;
  withoutTopmost([&] { openTimetable(*working_); });
  *rozklad_ = *working_;
  saveTimetable();
  runGuarded("schedules", [this] { rebuildSchedules(); }, {});
  updateRunWindow();
  for (int bay = 1; bay <= PeronCount; ++bay) renderer_->pages.EngineRefreshLED(bay);
}

void TMainForm::DyspozytorClick() {
  if (!openDispatcher) return;
  withoutTopmost([&] { openDispatcher(); });
  saveTimetable();
}

void TMainForm::PreferencjeClick() {
  // The opener stops and restores the timers and hands over the colour samples around the window.
  if (!openPreferences) return;
  withoutTopmost([&] { openPreferences(); });
}

void TMainForm::KalendarzClick() {
  if (!openCalendar) return;
  const CivilTime now = clock_.civilNow();
  withoutTopmost([&] { openCalendar(now.year, now.month); });
}

void TMainForm::InformacjaClick() {
  if (!openAbout) return;
  withoutTopmost([&] { openAbout(); });
}

void TMainForm::saveTimetable() {
  // A copy goes to the saver's thread: the displays never wait for the disk.
  const std::filesystem::path nazwa = std::filesystem::path(settings_.ProgramPath) / "Rozklad.ZBR";
  saver_->save(nazwa, *rozklad_);
}

void TMainForm::showSaveFailure(const std::filesystem::path& nazwa, int error) {
  boxes_->inform(windowTitle().toStdString(), saveFailureMessage(nazwa, error), MessageIcon::Warning);
}

}  // namespace pelorin
