/*
 * Splits text at a delimiter, joins the two via-place fields into one display phrase, and widens
 * Windows-1250 bytes into UTF-16. PreparePrzez builds on Split.
 */
#include "render/via_text.h"

#include "core/cp1250.h"

namespace pelorin {

void Split(std::u16string_view Str, std::u16string_view SubStr, std::vector<std::u16string>& List) {
  List.clear();
  std::u16string_view S = Str;
  while (!S.empty()) {
    const std::size_t p = SubStr.empty() ? std::u16string_view::npos : S.find(SubStr);
    if (p == std::u16string_view::npos) {
      List.emplace_back(S);
      return;
    }
    // A delimiter at the front gives an empty item, and splitting goes on after it.
    if (p == 0) {
      List.emplace_back();
      S.remove_prefix(SubStr.size());
      continue;
    }
    List.emplace_back(S.substr(0, p));
    S.remove_prefix(p + SubStr.size());
    // Text that ends right after a delimiter leaves one trailing empty item, because the loop
    // stops once the text is empty.
    if (S.empty()) List.emplace_back();
  }
}

std::u16string PreparePrzez(std::u16string_view przez1, std::u16string_view przez2) {
  std::u16string M;
  if (!przez1.empty() && !przez2.empty()) {
    M.append(przez1).append(u", ").append(przez2);
  } else {
    M = przez1.empty() ? przez2 : przez1;
  }
  std::vector<std::u16string> items;
  Split(M, u",", items);
  if (items.empty()) return {};
  std::u16string out = items.front();
  const std::size_t n = items.size();
  // Middle items are rejoined with commas and the last is joined with " i": items "A", " B", " C"
  // give "A, B i C".
  for (std::size_t i = 1; i + 1 < n; ++i) out.append(u",").append(items[i]);
  if (n >= 2) out.append(u" i").append(items.back());
  return out;
}

std::u16string cp1250ToText(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Every Windows-1250 character lies in the Basic Multilingual Plane: one UTF-16 unit each.
  for (char c : bytes) out.push_back(static_cast<char16_t>(cp1250::toUnicode(static_cast<std::uint8_t>(c))));
  return out;
}

}  // namespace pelorin
