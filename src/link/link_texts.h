#pragma once
// The texts the preferences window shows for the controllers' replies (UTF-8).

#include <array>
#include <cstdint>
#include <string>

#include "link/datagrams.h"

namespace pelorin {

// The host name of an information record: its first 16 host bytes up to the first zero, each
// byte the character of the same code.
[[nodiscard]] std::string InfoHostText(const sLEDInfo& info);
// The eight lines of the information memo: IP, MAC, HOST, flash and firmware versions,
// resolution, date and time of the controller's clock.
[[nodiscard]] std::array<std::string, 8> InfoLines(const sLEDInfo& info);
// The MAC as the information memo writes it ("%2.2X:..."), also the text of the MAC field.
[[nodiscard]] std::string InfoMacText(const sLEDInfo& info);
// "Poziom jasności: " and the reported level plus one.
[[nodiscard]] std::string LightLine(std::int32_t light);
// The brightness group's caption for controller n.
[[nodiscard]] std::string LevelsCaption(int number);

}  // namespace pelorin
