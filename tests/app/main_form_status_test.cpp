// The main window's network services in-process: the adapters' dump in the hidden log, the own
// address in the caption and the presence datagram, the status page after a main tick, and the
// log's guard against what peers send. Adapters come from a table on the 127.0.0 network.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "app/main_form.h"
#include "support/event_pump.h"
#include "support/station_folder.h"
#include "support/station_timers.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

void app() { test::testApplication(); }

class TableSource final : public AdapterSource {
 public:
  [[nodiscard]] std::vector<AdapterInfo> interfaces() const override {
    AdapterInfo lo;
    lo.name = "lo";
    lo.status = StatusConnected;
    lo.addresses = {"127.0.0.1"};
    lo.masks = {"255.0.0.0"};
    AdapterInfo dummy;
    dummy.name = "dummy0";
    dummy.status = StatusNoCarrier;
    dummy.mac = "02:00:00:00:00:07";
    dummy.addresses = {"fe80::7", "127.0.0.7"};
    dummy.masks = {"64", "255.255.255.0"};
    return {lo, dummy};
  }
};

class MainFormStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    listener_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.255", &a.sin_addr);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    timeval tv{5, 0};
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    // No data files: nothing here starts the station.
    ASSERT_TRUE(test::writeStationFolder(
        dir_.path(), {.settings = "WeatherHost=\nDisplayNetwork=127.0.0\n", .flash = false}));
    // Port 9, discard: nothing listens for the controllers here; the console and the status page
    // on free ports, as other window tests run beside this one.
    StationOptions options = test::loopbackStation(test::stationSettings(dir_.path()), 9);
    options.presencePort = ntohs(a.sin_port);
    options.adapterSource = std::make_shared<TableSource>();
    options.internetCheck = [] { return false; };
    station_ = std::make_unique<Station>(clock_, options);
    form_ = std::make_unique<TMainForm>(station_->mainWindow());
  }
  void TearDown() override {
    form_.reset();
    station_.reset();
    ::close(listener_);
  }

  test::TempFolder dir_;
  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 7)};
  int listener_ = -1;
  std::unique_ptr<Station> station_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainFormStatusTest, AdaptersAreDumpedAndTheLaterAdaptersAddressIsTheOwnOne) {
  EXPECT_TRUE(form_->windowTitle().endsWith(QStringLiteral(" IP:127.0.0.7")))
      << form_->windowTitle().toStdString();
  const auto* memo = form_->findChild<QPlainTextEdit*>(QStringLiteral("Memo2"));
  ASSERT_NE(memo, nullptr);
  EXPECT_FALSE(memo->isVisible());
  const QStringList log = station_->mainWindow().logLines();
  ASSERT_EQ(log.size(), 20 + 22);  // lo: one address; dummy0: two positions, the first empty
  EXPECT_EQ(log[0], QString(49, QLatin1Char('-')));
  EXPECT_EQ(log[20 + 1], QStringLiteral("Status             - Wyłączono "));
  EXPECT_EQ(log[20 + 16], QStringLiteral("IP #1          -  "));
  EXPECT_EQ(log[20 + 18], QStringLiteral("IP #2          - 127.0.0.7 "));
}

TEST_F(MainFormStatusTest, AMainTickBroadcastsThePresenceAndRebuildsTheStatusPage) {
  ASSERT_NE(station_->statusPort(), 0);
  httplib::Client client("127.0.0.1", station_->statusPort());
  auto before = client.Get("/");
  ASSERT_TRUE(before);
  EXPECT_NE(before->body.find("<body>\r\nEMPTY<br>\r\n</body>"), std::string::npos);

  // One tick of the main timer (not started here: no data files, empty schedules).
  ASSERT_TRUE(QMetaObject::invokeMethod(&StationTimers::main(*station_), "timeout"));
  std::array<char, 64> datagram{};
  ASSERT_EQ(::recv(listener_, datagram.data(), datagram.size(), 0), 10);
  EXPECT_EQ(std::string(datagram.data(), 10), std::string("SZBRIP\x7f\x00\x00\x07", 10));

  auto after = client.Get("/x?y");
  ASSERT_TRUE(after);
  EXPECT_NE(
      after->body.find("<body>\r\nDATA|2016|5|12|10|20|7|<br>\r\nPOGODA|TEM=0|WIL=0|CIS=0|<br>\r\n</body>"),
      std::string::npos)
      << after->body;
}

TEST_F(MainFormStatusTest, LogLinesAreCappedAndTheirControlCharactersEscaped) {
  // A line as a console peer's request makes it, which reaches the log on a later turn.
  station_->mainWindow().consoleLog()("KEY :13 \r\nX\x01" + std::string(5000, 'a'));
  const auto last = [this] {
    const QStringList lines = station_->mainWindow().logLines();
    return lines.isEmpty() ? QString() : lines.back();
  };
  ASSERT_TRUE(test::pumpUntil([&] { return last().startsWith(QStringLiteral("KEY :13")); }));
  EXPECT_TRUE(last().startsWith(QStringLiteral("KEY :13 \\x0d\\x0aX\\x01aaa")))
      << last().left(40).toStdString();
  EXPECT_LE(last().size(), 1010);
  EXPECT_TRUE(last().endsWith(QStringLiteral("...")));
}

}  // namespace
}  // namespace pelorin
