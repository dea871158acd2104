#pragma once
// Fixed structures are declared as lists of (field name, member, reader). One routine reads the
// fields in order; when one fails it adds that field's frame and puts the position back to the
// structure's first byte, so a caller sees which field of which structure ran short.

#include <expected>
#include <optional>
#include <source_location>
#include <string_view>
#include <tuple>

#include "common/record_cursor.h"

namespace marrowline {

template <class S, class T>
struct Field {
  std::string_view name;
  T S::*member;
  std::expected<T, RecordError> (*read)(RecordCursor&);
  std::source_location declared_at = std::source_location::current();
};

template <class S, class... Fs>
[[nodiscard]] std::expected<S, RecordError> read_fields(RecordCursor& c, std::string_view type,
                                                        const std::tuple<Fs...>& fields) {
  const auto start = c.position();
  S out{};
  std::optional<RecordError> failure;
  auto one = [&](const auto& f) {
    auto v = f.read(c);
    if (!v) {
      failure = std::move(v.error());
      failure->add_frame(f.name, type, f.declared_at);
      return false;
    }
    out.*f.member = std::move(*v);
    return true;
  };
  std::apply([&](const auto&... f) { (one(f) && ...); }, fields);  // && stops at the first failure
  if (failure) {
    c.set_position(start);
    return std::unexpected(std::move(*failure));
  }
  return out;
}

}  // namespace marrowline
