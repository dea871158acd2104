#include "common/error.h"

#include <cstring>

#include <fmt/format.h>

#include "common/text.h"

namespace marrowline {

IoError IoError::from_errno(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return IoError{code, fmt::format("{} (os error {})", text, code)};
}

IoError IoError::unexpected_eof() { return IoError{0, "failed to fill whole buffer"}; }

Error Error::msg(std::string message) { return Error{{std::move(message)}}; }

Error Error::io(const IoError& e) { return Error{{e.message}}; }

Error Error::os(int code) { return io(IoError::from_errno(code)); }

Error context(Error e, std::string what) {
  e.chain.insert(e.chain.begin(), std::move(what));
  return e;
}

namespace {

// Writes `text` after `first_prefix`; every further line (an empty one too) starts with `indent`.
void append_indented(std::string& out, std::string_view first_prefix, std::string_view indent,
                     std::string_view text) {
  out += first_prefix;
  std::size_t start = 0;
  while (true) {
    const auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out += text.substr(start);
      break;
    }
    out += text.substr(start, nl - start);
    out += '\n';
    out += indent;
    start = nl + 1;
  }
  out += '\n';
}

}  // namespace

std::string render_failure_report(const Error& e) {
  std::string out = "Error: ";
  if (e.chain.empty()) return out + "\n";
  // The outermost message itself is written as it stands.
  out += e.chain.front();
  out += '\n';
  const auto causes = e.chain.size() - 1;
  if (causes == 0) return out;
  out += "\nCaused by:\n";
  if (causes == 1) {
    append_indented(out, "    ", "    ", e.chain[1]);
    return out;
  }
  for (std::size_t i = 1; i < e.chain.size(); ++i) {
    append_indented(out, fmt::format("{:>5}: ", i - 1), "       ", e.chain[i]);
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace marrowline
