#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace pelorin {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The length of the well-formed UTF-8 sequence that starts at s[i]; 0 when none does.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t extra = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0)
    extra = 1, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    extra = 2, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    extra = 3, cp = c & 0x07;
  else
    return 0;
  if (i + extra >= s.size()) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

// Well-formed UTF-8 without control characters (a tab is allowed).
bool cleanText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    const std::size_t n = utf8Sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escapes of a value; nothing when an escape is cut off or a quote is unbalanced.
std::optional<std::string> unescape(std::string_view raw) {
  const bool quoted = !raw.empty() && raw.front() == '"';
  if (quoted) {
    if (raw.size() < 2 || raw.back() != '"') return std::nullopt;
    raw = raw.substr(1, raw.size() - 2);
  }
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') return std::nullopt;  // a quote inside a value must be escaped
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == raw.size()) return std::nullopt;
    switch (raw[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= raw.size()) return std::nullopt;
        const int hi = hexDigit(raw[i + 1]);
        const int lo = hexDigit(raw[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        out += raw[i];
        break;  // \\ \" and any other character stand for themselves
    }
  }
  return out;
}

bool needsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t') return true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == ';' || c == '#' || u < 0x20 || u == 0x7F) return true;
    if (utf8Sequence(v, i) == 0) return true;
  }
  return false;
}

// A value as the reader takes it back: quoted when needed, with controls and the bytes that are
// not UTF-8 written as escapes, so that a line never reads as damaged.
std::string escape(std::string_view v) {
  if (!needsQuotes(v)) return std::string(v);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\', out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F || utf8Sequence(v, i) == 0) {
      out += "\\x", out += kHex[u >> 4], out += kHex[u & 15];
    } else {
      const std::size_t n = utf8Sequence(v, i);
      out += v.substr(i, n);
      i += n - 1;
    }
  }
  out += '"';
  return out;
}

bool validName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '[' || c == ']' || c == '=' || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

IniContents parseIni(std::string_view text, std::span<const std::string_view> sections) {
  IniContents contents;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string section;  // the section of the lines below
  bool taken = false;   // whether the values below are taken: not before the first section line
  const auto asked = [&](std::string_view name) {
    return std::find(sections.begin(), sections.end(), name) != sections.end();
  };
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    const bool clean = cleanText(line);
    if (clean && (line.empty() || line.front() == ';' || line.front() == '#')) continue;
    if (!line.empty() && line.front() == '[') {
      const std::string_view name = clean && line.size() >= 2 && line.back() == ']'
                                        ? trim(line.substr(1, line.size() - 2))
                                        : std::string_view{};
      // The values below a damaged section line belong to no section we know: none is taken,
      // and each is named.
      const bool damaged = !validName(name);
      if (damaged) contents.damagedLines.push_back(lineNumber);
      section = std::string(name);
      taken = !damaged && asked(section);
      continue;
    }
    const auto eq = line.find('=');
    const std::string_view name =
        eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
    const auto value = clean && validName(name) ? unescape(trim(line.substr(eq + 1))) : std::nullopt;
    if (!value || !taken) {
      contents.damagedLines.push_back(lineNumber);
      continue;
    }
    contents.sections[section][std::string(name)] = *value;
  }
  return contents;
}

std::string formatIni(const IniContents& contents) {
  std::string out;
  for (const auto& [section, values] : contents.sections) {
    if (values.empty()) continue;
    // The values before the first section come first ("" sorts first) and without a section line.
    if (!section.empty()) {
      if (!out.empty()) out += '\n';
      out += '[' + section + "]\n";
    }
    for (const auto& [name, value] : values) out += name + '=' + escape(value) + '\n';
  }
  return out;
}

std::string ReadFailure::cause() const { return error != 0 ? readErrorCause(error) : notAFileCause(mode); }

std::optional<std::string> readWholeFile(const std::filesystem::path& path, ReadFailure* failure) {
  ReadFailure why;
  const auto fail = [&] {
    if (failure != nullptr) *failure = why;
    return std::nullopt;
  };
  // Opened without blocking, so a named pipe in place of the file cannot hold up the caller.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    why.error = errno;
    return fail();
  }
  const int fd = file.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why.error = errno;
    return fail();
  }
  if (!S_ISREG(st.st_mode)) {
    why.mode = st.st_mode;
    return fail();
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why.error = errno;
      return fail();
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace pelorin
