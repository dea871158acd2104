#pragma once
// Names for the cases of a parameterised test: gtest accepts only letters, digits and underscores.

#include <string>
#include <string_view>

namespace marrowline::test {

/// `description` with every run of other characters turned into one underscore, none at either
/// end: "--out naming a regular file" gives "out_naming_a_regular_file".
[[nodiscard]] std::string case_name(std::string_view description);

}  // namespace marrowline::test
