#pragma once
// The tool's name and version texts, as help, --version and the source manifest print them.

#include <string_view>

namespace marrowline {

inline constexpr std::string_view kCommandName = "quorvath-tools";
inline constexpr std::string_view kCommandVersion = "0.1.0";
inline constexpr std::string_view kLibraryVersion = "quorvath-marrowline/0.1.0";
inline constexpr std::string_view kCliVersion = "marrowline-cli/0.1.0";

}  // namespace marrowline
