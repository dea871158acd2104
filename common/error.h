#pragma once
// The run's error value: a chain of messages, outermost context first, root cause last.
// Every layer above the record readers returns it; `main` renders it once as the failure report.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace marrowline {

/// An operating-system or stream I/O error as the platform displays it.
struct IoError {
  /// errno value; 0 for errors that are not the operating system's (such as an early end of file).
  int os_code = 0;
  /// The display text: "{strerror} (os error {n})" for OS errors, the bare message otherwise.
  std::string message;

  [[nodiscard]] static IoError from_errno(int code);
  /// The error of an exact read that met the end of the file first.
  [[nodiscard]] static IoError unexpected_eof();
};

struct Error {
  /// Outermost message first; each later entry is the cause of the one before it.
  std::vector<std::string> chain;

  [[nodiscard]] static Error msg(std::string message);
  [[nodiscard]] static Error io(const IoError& e);
  /// Shorthand for an I/O error made from the current errno-style code.
  [[nodiscard]] static Error os(int code);
};

template <class T>
using Result = std::expected<T, Error>;

/// Puts `what` in front of `e`: `what` becomes the outermost message and the old chain its causes.
[[nodiscard]] Error context(Error e, std::string what);

/// The failure report: "Error: " + outermost, then "Caused by:" and the causes, ending in a line feed.
[[nodiscard]] std::string render_failure_report(const Error& e);

/// Text of a path for messages: bytes that are not valid UTF-8 become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace marrowline
