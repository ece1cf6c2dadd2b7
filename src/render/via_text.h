#pragma once
// The via text of a run, shared by the board pages and the status page, and the splitting rule
// it is built on. Plain functions, no state.

#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// Splits Str at each occurrence of SubStr into List (emptied first). A text ending with the
// delimiter yields a trailing empty item, the delimiter alone a single empty item, two adjacent
// delimiters an empty item between them, an empty text no item. An empty SubStr is found
// nowhere, so the whole text is one item.
void Split(std::u16string_view Str, std::u16string_view SubStr, std::vector<std::u16string>& List);

// The two via-place fields joined for display: "X, Y" and "Z" give "X, Y i Z". Items keep their
// blanks; only the delimiting commas go.
[[nodiscard]] std::u16string PreparePrzez(std::u16string_view przez1, std::u16string_view przez2);

// Windows-1250 bytes of the files as UTF-16 text for the renderer.
[[nodiscard]] std::u16string cp1250ToText(std::string_view bytes);

}  // namespace pelorin
