#include "tools/inputs/json_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "common/text.h"

namespace marrowline::tools {
namespace {

// The reason texts reach users byte for byte.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedQuote = "expected `\"`";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Reading goes token by token; a failure inside a token stops just past the byte that broke it
// (at the end of the text when the text ran out), and a failure of the grammar stops just past
// the token that does not fit. The column counts the bytes read up to that place.

enum class TokenKind {
  String,
  Number,
  Literal,  // true, false or null
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Colon,
  Comma,
  Other,  // a byte that starts no token
};

struct Token {
  TokenKind kind = TokenKind::Other;
  /// Offset just past the token, or where its reading failed.
  std::size_t end = 0;
  /// Empty for a well-formed token.
  std::string_view error{};
  /// String: it holds an escape, so its text is not its bytes.
  bool escaped = false;
  /// Number: written with digits only and at most 2^64 - 1; then `value` holds it.
  bool is_u64 = false;
  std::uint64_t value = 0;
  /// Number: written large enough that it may name no finite double.
  bool may_overflow = false;
};

[[nodiscard]] unsigned byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

[[nodiscard]] bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[nodiscard]] bool is_digit(std::string_view text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

[[nodiscard]] Token lex_failure(std::string_view reason, std::size_t end) {
  return Token{.kind = TokenKind::Other, .end = end, .error = reason};
}

// Four hex digits starting at `at`; the value, or the failure of the escape.
[[nodiscard]] std::expected<char32_t, Token> lex_hex4(std::string_view text, std::size_t at) {
  char32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (i >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
    const char c = text[i];
    char32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<char32_t>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<char32_t>(c - 'A') + 10;
    } else {
      return std::unexpected(lex_failure(kInvalidEscape, i + 1));
    }
    value = value * 16 + digit;
  }
  return value;
}

struct Escape {
  /// Offset just past the escape.
  std::size_t end = 0;
  char32_t code_point = 0;
};

// A \u escape whose "u" is at `at`, with the escaped low surrogate that must follow a high one.
[[nodiscard]] std::expected<Escape, Token> lex_unicode_escape(std::string_view text, std::size_t at) {
  auto first = lex_hex4(text, at + 1);
  if (!first) return std::unexpected(first.error());
  std::size_t i = at + 5;
  if (*first >= 0xDC00 && *first <= 0xDFFF) return std::unexpected(lex_failure(kLoneSurrogate, i));
  if (*first < 0xD800 || *first > 0xDBFF) return Escape{i, *first};
  if (i >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
  if (text[i] != '\\') return std::unexpected(lex_failure(kEndOfHexEscape, i + 1));
  if (i + 1 >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
  if (text[i + 1] != 'u') return std::unexpected(lex_failure(kEndOfHexEscape, i + 2));
  auto second = lex_hex4(text, i + 2);
  if (!second) return std::unexpected(second.error());
  i += 6;
  if (*second < 0xDC00 || *second > 0xDFFF) return std::unexpected(lex_failure(kLoneSurrogate, i));
  return Escape{i, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00)};
}

// The string whose opening quote is at `start`. With `decoded` (a key), a string holding an escape
// is written there decoded; one without is its own bytes, so the common case copies nothing.
[[nodiscard]] Token lex_string(std::string_view text, std::size_t start, std::string* decoded) {
  std::size_t i = start + 1;
  std::size_t copied = i;  // the bytes from here to `i` are not in `decoded` yet
  bool escaped = false;
  while (true) {
    if (i >= text.size()) return lex_failure(kEofString, text.size());
    const unsigned c = byte_at(text, i);
    if (c == '"') {
      if (escaped && decoded != nullptr) decoded->append(text.substr(copied, i - copied));
      return Token{.kind = TokenKind::String, .end = i + 1, .escaped = escaped};
    }
    if (c < 0x20) return lex_failure(kControlCharacter, i + 1);
    if (c < 0x80 && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Sequence sequence = decode_utf8_sequence(text.substr(i));
      if (!sequence.valid) {
        if (i + sequence.end == text.size()) return lex_failure(kEofString, text.size());
        return lex_failure(kInvalidCodePoint, i + sequence.end + 1);
      }
      i += sequence.end;
      continue;
    }
    if (i + 1 >= text.size()) return lex_failure(kEofString, text.size());
    Escape escape{i + 2, 0};
    switch (text[i + 1]) {
      case '"':
      case '\\':
      case '/':
        escape.code_point = static_cast<char32_t>(text[i + 1]);
        break;
      case 'b':
        escape.code_point = U'\b';
        break;
      case 'f':
        escape.code_point = U'\f';
        break;
      case 'n':
        escape.code_point = U'\n';
        break;
      case 'r':
        escape.code_point = U'\r';
        break;
      case 't':
        escape.code_point = U'\t';
        break;
      case 'u': {
        auto unicode = lex_unicode_escape(text, i + 1);
        if (!unicode) return unicode.error();
        escape = *unicode;
        break;
      }
      default:
        return lex_failure(kInvalidEscape, i + 2);
    }
    if (decoded != nullptr) {
      if (!escaped) decoded->clear();
      decoded->append(text.substr(copied, i - copied));
      append_utf8(*decoded, escape.code_point);
      copied = escape.end;
    }
    escaped = true;
    i = escape.end;
  }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? ; a failure stops just past the offending byte.
[[nodiscard]] Token lex_number(std::string_view text, std::size_t start) {
  std::size_t i = start;
  auto digit_required = [&](std::size_t at) -> std::optional<Token> {
    if (at >= text.size()) return lex_failure(kInvalidNumber, text.size());
    if (!is_digit(text, at)) return lex_failure(kInvalidNumber, at + 1);
    return std::nullopt;
  };
  const bool negative = text[i] == '-';
  if (negative) {
    ++i;
    if (auto bad = digit_required(i)) return *bad;
  }
  const std::size_t integer_start = i;
  if (text[i] == '0') {
    ++i;
  } else {
    while (is_digit(text, i)) ++i;
  }
  const std::string_view integer = text.substr(integer_start, i - integer_start);
  bool digits_only = !negative;
  bool exponent = false;
  if (i < text.size() && text[i] == '.') {
    digits_only = false;
    ++i;
    if (auto bad = digit_required(i)) return *bad;
    while (is_digit(text, i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    digits_only = false;
    exponent = true;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (auto bad = digit_required(i)) return *bad;
    while (is_digit(text, i)) ++i;
  }
  Token token{.kind = TokenKind::Number, .end = i};
  // Digits only and at most 2^64 - 1; past that an integer is just another number.
  constexpr std::string_view kMaxU64 = "18446744073709551615";
  if (digits_only && (integer.size() < kMaxU64.size() || (integer.size() == kMaxU64.size() && integer <= kMaxU64))) {
    token.is_u64 = true;
    for (const char digit : integer) token.value = token.value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  // Without an exponent, up to 308 integer digits stay below 10^308, short of the largest double.
  token.may_overflow = exponent || integer.size() > std::numeric_limits<double>::max_exponent10;
  return token;
}

// A number literal whose nearest double is infinite. strtod reads the literal as JSON does: the
// tool never leaves the C locale, whose decimal point is ".".
[[nodiscard]] bool is_beyond_double(std::string_view literal) {
  const std::string terminated(literal);
  return !std::isfinite(std::strtod(terminated.c_str(), nullptr));
}

[[nodiscard]] Token lex_literal(std::string_view text, std::size_t start, std::string_view literal) {
  for (std::size_t k = 1; k < literal.size(); ++k) {
    const std::size_t i = start + k;
    if (i >= text.size()) return lex_failure(kEofValue, text.size());
    if (text[i] != literal[k]) return lex_failure(kExpectedIdent, i + 1);
  }
  return Token{.kind = TokenKind::Literal, .end = start + literal.size()};
}

[[nodiscard]] Token lex(std::string_view text, std::size_t start, std::string* decoded_key) {
  const char c = text[start];
  switch (c) {
    case '{':
      return Token{.kind = TokenKind::BeginObject, .end = start + 1};
    case '}':
      return Token{.kind = TokenKind::EndObject, .end = start + 1};
    case '[':
      return Token{.kind = TokenKind::BeginArray, .end = start + 1};
    case ']':
      return Token{.kind = TokenKind::EndArray, .end = start + 1};
    case ':':
      return Token{.kind = TokenKind::Colon, .end = start + 1};
    case ',':
      return Token{.kind = TokenKind::Comma, .end = start + 1};
    case '"':
      return lex_string(text, start, decoded_key);
    case 't':
      return lex_literal(text, start, "true");
    case 'f':
      return lex_literal(text, start, "false");
    case 'n':
      return lex_literal(text, start, "null");
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return lex_number(text, start);
      // A NUL is such a byte like any other, and so is the first byte of a UTF-8 byte-order mark.
      return Token{.kind = TokenKind::Other, .end = start + 1};
  }
}

// What the grammar allows next.
enum class Expect {
  TopValue,
  AfterTop,
  ArrayFirst,   // just after "["
  ArrayValue,   // just after a "," in an array
  ArrayNext,    // after an element
  ObjectFirst,  // just after "{"
  ObjectKey,    // just after a "," in an object
  ObjectColon,  // after a key
  ObjectValue,  // after a ":"
  ObjectNext,   // after a member's value
};

[[nodiscard]] std::string_view eof_reason(Expect expect) {
  switch (expect) {
    case Expect::ArrayFirst:
    case Expect::ArrayNext:
      return kEofList;
    case Expect::ObjectFirst:
    case Expect::ObjectKey:
    case Expect::ObjectColon:
    case Expect::ObjectNext:
      return kEofObject;
    default:
      return kEofValue;
  }
}

[[nodiscard]] std::string_view not_a_key_reason(TokenKind kind) {
  switch (kind) {
    case TokenKind::Number:
    case TokenKind::Literal:
    case TokenKind::BeginObject:
    case TokenKind::BeginArray:
      return kKeyMustBeString;
    default:
      return kExpectedQuote;
  }
}

[[nodiscard]] bool is_value_start(Expect expect) {
  return expect == Expect::TopValue || expect == Expect::ArrayFirst || expect == Expect::ArrayValue ||
         expect == Expect::ObjectValue;
}

/// Why and where (bytes read) reading stopped.
struct Stop {
  std::string_view reason;
  std::size_t offset = 0;
};

// Reads the document, telling `events`; nothing for a well-formed one.
[[nodiscard]] std::optional<Stop> walk(std::string_view text, json_detail::Events& events) {
  std::array<bool, kMaxJsonDepth> is_array{};  // of each open container, outermost first
  std::size_t depth = 0;
  std::string key_buffer;
  Expect expect = Expect::TopValue;
  auto after_value = [&] {
    if (depth == 0) {
      expect = Expect::AfterTop;
    } else {
      expect = is_array[depth - 1] ? Expect::ArrayNext : Expect::ObjectNext;
    }
  };
  // The end of a "0" or "-0" just read as a value: digits right after it make "07" one invalid
  // number rather than two values.
  std::size_t zero_end = std::string_view::npos;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && is_json_space(text[pos])) ++pos;
    if (pos >= text.size()) {
      if (expect == Expect::AfterTop) return std::nullopt;
      return Stop{eof_reason(expect), text.size()};
    }
    const bool wants_key = expect == Expect::ObjectFirst || expect == Expect::ObjectKey;
    const Token token = lex(text, pos, wants_key ? &key_buffer : nullptr);
    if (pos == zero_end && token.kind == TokenKind::Number && is_digit(text, pos)) {
      return Stop{kInvalidNumber, token.end};
    }
    // The whole token after the value is read, so the column lies past it.
    if (expect == Expect::AfterTop) return Stop{kTrailingCharacters, token.end};
    if (!token.error.empty()) return Stop{token.error, token.end};
    zero_end = std::string_view::npos;

    const TokenKind kind = token.kind;
    if (is_value_start(expect)) {
      switch (kind) {
        case TokenKind::String:
        case TokenKind::Literal:
          events.other_scalar();
          after_value();
          break;
        case TokenKind::Number: {
          const std::string_view literal = text.substr(pos, token.end - pos);
          if (token.is_u64) {
            events.unsigned_integer(token.value);
          } else if (token.may_overflow && is_beyond_double(literal)) {
            return Stop{kNumberOutOfRange, token.end};
          } else {
            events.other_scalar();
          }
          if (literal == "0" || literal == "-0") zero_end = token.end;
          after_value();
          break;
        }
        case TokenKind::BeginObject:
        case TokenKind::BeginArray:
          if (depth == kMaxJsonDepth) return Stop{kRecursionLimit, token.end};
          is_array[depth++] = kind == TokenKind::BeginArray;
          if (kind == TokenKind::BeginArray) {
            events.start_array();
            expect = Expect::ArrayFirst;
          } else {
            events.start_object();
            expect = Expect::ObjectFirst;
          }
          break;
        case TokenKind::EndArray:
          if (expect == Expect::ArrayValue) return Stop{kTrailingComma, token.end};
          if (expect != Expect::ArrayFirst) return Stop{kExpectedValue, token.end};
          --depth;
          events.end_array();
          after_value();
          break;
        default:
          return Stop{kExpectedValue, token.end};
      }
    } else if (expect == Expect::ArrayNext) {
      if (kind == TokenKind::Comma) {
        expect = Expect::ArrayValue;
      } else if (kind == TokenKind::EndArray) {
        --depth;
        events.end_array();
        after_value();
      } else {
        return Stop{kExpectedListCommaOrEnd, token.end};
      }
    } else if (wants_key) {
      if (kind == TokenKind::String) {
        events.key(token.escaped ? std::string_view(key_buffer) : text.substr(pos + 1, token.end - pos - 2));
        expect = Expect::ObjectColon;
      } else if (kind == TokenKind::EndObject && expect == Expect::ObjectFirst) {
        --depth;
        events.end_object();
        after_value();
      } else if (kind == TokenKind::EndObject) {
        return Stop{kTrailingComma, token.end};
      } else {
        return Stop{not_a_key_reason(kind), token.end};
      }
    } else if (expect == Expect::ObjectColon) {
      if (kind != TokenKind::Colon) return Stop{kExpectedColon, token.end};
      expect = Expect::ObjectValue;
    } else {  // ObjectNext
      if (kind == TokenKind::Comma) {
        expect = Expect::ObjectKey;
      } else if (kind == TokenKind::EndObject) {
        --depth;
        events.end_object();
        after_value();
      } else {
        return Stop{kExpectedObjectCommaOrEnd, token.end};
      }
    }
    pos = token.end;
  }
}

[[nodiscard]] JsonError at_offset(std::string_view text, std::string_view reason, std::size_t offset) {
  const std::string_view read = text.substr(0, offset);
  const auto newlines = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const auto last_newline = read.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  return JsonError{reason, newlines + 1, offset - line_start};
}

}  // namespace

namespace json_detail {

std::expected<void, JsonError> read_json(std::string_view text, Events& events) {
  const std::optional<Stop> stop = walk(text, events);
  if (!stop) return {};
  return std::unexpected(at_offset(text, stop->reason, stop->offset));
}

}  // namespace json_detail
}  // namespace marrowline::tools
