#include "tools/inputs/json_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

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

// The library reports where a parse stopped, but why only in prose of its own. So a failed parse
// is walked a second time here, token by token, with the parse context (what the grammar allows
// next, which containers are open) that names the reason. The walk tokenises as the library does,
// so both stop on the same token; it runs on failures only, and stays iterative on deep input.

/// Why and where (bytes read) reading stops.
struct Finding {
  std::string_view reason;
  std::size_t offset = 0;
};

enum class TokenKind {
  String,
  Scalar,  // a number or one of the three literals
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
  std::string_view error;
};

[[nodiscard]] unsigned byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

[[nodiscard]] bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[nodiscard]] bool is_digit(std::string_view text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

[[nodiscard]] Token lex_failure(std::string_view reason, std::size_t end) {
  return Token{TokenKind::Other, end, reason};
}

// Four hex digits starting at `at`; the value, or the failure of the escape.
[[nodiscard]] std::expected<unsigned, Token> lex_hex4(std::string_view text, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (i >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A') + 10;
    } else {
      return std::unexpected(lex_failure(kInvalidEscape, i + 1));
    }
    value = value * 16 + digit;
  }
  return value;
}

// A \u escape whose "u" is at `at`; the offset past it (and past a paired low surrogate).
[[nodiscard]] std::expected<std::size_t, Token> lex_unicode_escape(std::string_view text, std::size_t at) {
  auto first = lex_hex4(text, at + 1);
  if (!first) return std::unexpected(first.error());
  std::size_t i = at + 5;
  if (*first >= 0xDC00 && *first <= 0xDFFF) return std::unexpected(lex_failure(kLoneSurrogate, i));
  if (*first < 0xD800 || *first > 0xDBFF) return i;
  // A high surrogate must be followed at once by an escaped low one.
  if (i >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
  if (text[i] != '\\') return std::unexpected(lex_failure(kEndOfHexEscape, i + 1));
  if (i + 1 >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
  if (text[i + 1] != 'u') return std::unexpected(lex_failure(kEndOfHexEscape, i + 2));
  auto second = lex_hex4(text, i + 2);
  if (!second) return std::unexpected(second.error());
  i += 6;
  if (*second < 0xDC00 || *second > 0xDFFF) return std::unexpected(lex_failure(kLoneSurrogate, i));
  return i;
}

// One UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF) whose
// lead byte is at `at`; the offset past it.
[[nodiscard]] std::expected<std::size_t, Token> lex_utf8_sequence(std::string_view text, std::size_t at) {
  const unsigned lead = byte_at(text, at);
  // The allowed range of the first continuation byte; later ones are always 0x80..0xBF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  std::size_t continuations = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::unexpected(lex_failure(kInvalidCodePoint, at + 1));
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    const std::size_t i = at + k;
    if (i >= text.size()) return std::unexpected(lex_failure(kEofString, text.size()));
    const unsigned b = byte_at(text, i);
    if (b < low || b > high) return std::unexpected(lex_failure(kInvalidCodePoint, i + 1));
    low = 0x80;
    high = 0xBF;
  }
  return at + 1 + continuations;
}

[[nodiscard]] Token lex_string(std::string_view text, std::size_t start) {
  std::size_t i = start + 1;
  while (true) {
    if (i >= text.size()) return lex_failure(kEofString, text.size());
    const unsigned c = byte_at(text, i);
    if (c == '"') return Token{TokenKind::String, i + 1, {}};
    if (c < 0x20) return lex_failure(kControlCharacter, i + 1);
    if (c < 0x80 && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      auto next = lex_utf8_sequence(text, i);
      if (!next) return next.error();
      i = *next;
      continue;
    }
    if (i + 1 >= text.size()) return lex_failure(kEofString, text.size());
    switch (text[i + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        i += 2;
        break;
      case 'u': {
        auto next = lex_unicode_escape(text, i + 1);
        if (!next) return next.error();
        i = *next;
        break;
      }
      default:
        return lex_failure(kInvalidEscape, i + 2);
    }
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
  if (text[i] == '-') {
    ++i;
    if (auto bad = digit_required(i)) return *bad;
  }
  if (text[i] == '0') {
    ++i;
  } else {
    while (is_digit(text, i)) ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (auto bad = digit_required(i)) return *bad;
    while (is_digit(text, i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (auto bad = digit_required(i)) return *bad;
    while (is_digit(text, i)) ++i;
  }
  return Token{TokenKind::Scalar, i, {}};
}

[[nodiscard]] Token lex_literal(std::string_view text, std::size_t start, std::string_view literal) {
  for (std::size_t k = 1; k < literal.size(); ++k) {
    const std::size_t i = start + k;
    if (i >= text.size()) return lex_failure(kEofValue, text.size());
    if (text[i] != literal[k]) return lex_failure(kExpectedIdent, i + 1);
  }
  return Token{TokenKind::Scalar, start + literal.size(), {}};
}

[[nodiscard]] Token lex(std::string_view text, std::size_t start) {
  const char c = text[start];
  switch (c) {
    case '{':
      return Token{TokenKind::BeginObject, start + 1, {}};
    case '}':
      return Token{TokenKind::EndObject, start + 1, {}};
    case '[':
      return Token{TokenKind::BeginArray, start + 1, {}};
    case ']':
      return Token{TokenKind::EndArray, start + 1, {}};
    case ':':
      return Token{TokenKind::Colon, start + 1, {}};
    case ',':
      return Token{TokenKind::Comma, start + 1, {}};
    case '"':
      return lex_string(text, start);
    case 't':
      return lex_literal(text, start, "true");
    case 'f':
      return lex_literal(text, start, "false");
    case 'n':
      return lex_literal(text, start, "null");
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return lex_number(text, start);
      return Token{TokenKind::Other, start + 1, {}};
  }
}

// What the grammar allows next.
enum class Expect {
  TopValue,
  AfterTop,
  ArrayFirst,  // just after "["
  ArrayValue,  // just after a "," in an array
  ArrayNext,   // after an element
  ObjectFirst, // just after "{"
  ObjectKey,   // just after a "," in an object
  ObjectColon, // after a key
  ObjectValue, // after a ":"
  ObjectNext,  // after a member's value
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
    case TokenKind::Scalar:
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

// Walks `text` as the library does and names the first place it breaks the grammar. Returns
// nothing for a well-formed document.
[[nodiscard]] std::optional<Finding> diagnose(std::string_view text) {
  std::vector<bool> open;  // true for an array; bounded by kMaxJsonDepth + 1
  Expect expect = Expect::TopValue;
  auto after_value = [&] {
    if (open.empty()) {
      expect = Expect::AfterTop;
    } else {
      expect = open.back() ? Expect::ArrayNext : Expect::ObjectNext;
    }
  };
  // A number token that is exactly "0" or "-0", to name "07" an invalid number rather than two values.
  std::optional<std::size_t> zero_number_end;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && is_json_space(text[pos])) ++pos;
    if (pos >= text.size()) {
      if (expect == Expect::AfterTop) return std::nullopt;
      return Finding{eof_reason(expect), text.size()};
    }
    const Token token = lex(text, pos);
    if (zero_number_end == pos && token.kind == TokenKind::Scalar && is_digit(text, pos)) {
      return Finding{kInvalidNumber, token.end};
    }
    if (expect == Expect::AfterTop) return Finding{kTrailingCharacters, token.end};
    if (!token.error.empty()) return Finding{token.error, token.end};

    const TokenKind kind = token.kind;
    if (is_value_start(expect)) {
      if (kind == TokenKind::String || kind == TokenKind::Scalar) {
        after_value();
      } else if (kind == TokenKind::BeginObject || kind == TokenKind::BeginArray) {
        open.push_back(kind == TokenKind::BeginArray);
        if (open.size() > kMaxJsonDepth) return Finding{kRecursionLimit, token.end};
        expect = kind == TokenKind::BeginArray ? Expect::ArrayFirst : Expect::ObjectFirst;
      } else if (kind == TokenKind::EndArray && expect == Expect::ArrayFirst) {
        open.pop_back();
        after_value();
      } else if (kind == TokenKind::EndArray && expect == Expect::ArrayValue) {
        return Finding{kTrailingComma, token.end};
      } else {
        return Finding{kExpectedValue, token.end};
      }
    } else if (expect == Expect::ArrayNext) {
      if (kind == TokenKind::Comma) {
        expect = Expect::ArrayValue;
      } else if (kind == TokenKind::EndArray) {
        open.pop_back();
        after_value();
      } else {
        return Finding{kExpectedListCommaOrEnd, token.end};
      }
    } else if (expect == Expect::ObjectFirst || expect == Expect::ObjectKey) {
      if (kind == TokenKind::String) {
        expect = Expect::ObjectColon;
      } else if (kind == TokenKind::EndObject && expect == Expect::ObjectFirst) {
        open.pop_back();
        after_value();
      } else if (kind == TokenKind::EndObject) {
        return Finding{kTrailingComma, token.end};
      } else {
        return Finding{not_a_key_reason(kind), token.end};
      }
    } else if (expect == Expect::ObjectColon) {
      if (kind != TokenKind::Colon) return Finding{kExpectedColon, token.end};
      expect = Expect::ObjectValue;
    } else {  // ObjectNext
      if (kind == TokenKind::Comma) {
        expect = Expect::ObjectKey;
      } else if (kind == TokenKind::EndObject) {
        open.pop_back();
        after_value();
      } else {
        return Finding{kExpectedObjectCommaOrEnd, token.end};
      }
    }
    const bool is_zero =
        kind == TokenKind::Scalar && text.substr(pos, token.end - pos).find_first_not_of("-0") == std::string_view::npos;
    zero_number_end = is_zero ? std::optional<std::size_t>(token.end) : std::nullopt;
    pos = token.end;
  }
}

[[nodiscard]] JsonError at_offset(std::string_view text, std::string_view reason, std::size_t offset) {
  // The library counts the end of the input as one more byte read; reading never stops past the text.
  offset = std::min(offset, text.size());
  const std::string_view read = text.substr(0, offset);
  const auto newlines = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const auto last_newline = read.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  return JsonError{reason, newlines + 1, offset - line_start};
}

}  // namespace

namespace json_detail {

JsonError failure(std::string_view text, Stop stop) {
  if (stop.kind == StopKind::NumberOutOfRange) return at_offset(text, kNumberOutOfRange, stop.position);
  const auto found = diagnose(text);
  // The two walks agree on every input; should they ever not, the library's stop still stands.
  const Finding finding = found ? *found : Finding{kExpectedValue, stop.position};
  // The library does not say where a too-deep document stopped; the walk knows.
  const std::size_t offset = stop.kind == StopKind::TooDeep ? finding.offset : stop.position;
  return at_offset(text, finding.reason, offset);
}

}  // namespace json_detail
}  // namespace marrowline::tools
