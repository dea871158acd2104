/*
 * Tests the record string reader `read_pstring` and the decompressor `decompress_lrs` through
 * tables of byte inputs and expected results. The global `operator new` and `operator delete` are
 * replaced so that, while a `LargestAllocation` probe is alive, the largest single request is
 * recorded. Failure and bound tests use the probe to show that a length declared by a short input
 * reserves nothing near that length. The last test encodes text with `test::compress_lrs` and
 * checks that decoding gives the same text back.
 */
#include "dat/utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "tests/support/byte_builder.h"
#include "tests/support/lz_encoder.h"

// Records the largest single allocation made while a probe is armed, so a test can show that a
// length taken from a short record reserved nothing. Every plain form of new and delete is
// replaced together so allocations and releases stay paired (also under the sanitizers).
namespace {
// Number of live probes; recording is armed while it is above zero, so nested probes keep it armed
// until the outermost ends.
std::size_t g_probe_depth = 0;
// Largest request seen since the most recent probe was constructed, because every probe
// constructor resets it.
std::size_t g_largest_allocation = 0;

void* probed_alloc(std::size_t size) {
  if (g_probe_depth > 0 && size > g_largest_allocation) g_largest_allocation = size;
  // `malloc(0)` may return null, which the throwing forms would report as `bad_alloc`; asking for
  // one byte gives a real pointer instead.
  return std::malloc(size == 0 ? 1 : size);
}
// Out of line: once inlined into a delete-expression, g++ flags free() on a new'd pointer.
[[gnu::noinline]] void probed_free(void* p) noexcept { std::free(p); }
}  // namespace

// The throwing forms turn a null from `malloc` into `std::bad_alloc`, while the `nothrow` forms
// pass the null back to the caller.
void* operator new(std::size_t size) {
  if (void* p = probed_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = probed_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return probed_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return probed_alloc(size); }
void operator delete(void* p) noexcept { probed_free(p); }
void operator delete[](void* p) noexcept { probed_free(p); }
// The sized forms ignore the size, since `free` does not need it.
void operator delete(void* p, std::size_t) noexcept { probed_free(p); }
void operator delete[](void* p, std::size_t) noexcept { probed_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { probed_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { probed_free(p); }

namespace marrowline::dat {
namespace {

using test::Bytes;

// Scoped probe that arms recording for its lifetime. Allocations made before it is constructed,
// such as building the input bytes, are not counted. `bytes()` is the largest single request, not
// a total.
class LargestAllocation {
 public:
  LargestAllocation() {
    g_largest_allocation = 0;
    ++g_probe_depth;
  }
  ~LargestAllocation() { --g_probe_depth; }
  // A copy would decrement the shared depth a second time on destruction.
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  [[nodiscard]] std::size_t bytes() const { return g_largest_allocation; }
};

// The text expected wherever input bytes cannot be decoded, as with the bad continuation, the odd
// final byte or the unpaired surrogate below.
const std::string R = "\xEF\xBF\xBD";

// Each input carries a 2-byte little-endian length. A mark is only taken when the declared length
// covers all of it and it sits at the start. Other bytes map one to one, so 0x80 gives a
// three-byte sequence and 0xFF gives two.
TEST(ReadPString, DecodesByMark) {
  struct Case {
    const char* name;
    Bytes input;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {0x00, 0x00}, ""},
      {"one ascii byte", {0x01, 0x00, 0x41}, "A"},
      {"one high byte", {0x01, 0x00, 0xFF}, "\xC3\xBF"},
      {"a single byte is never a mark", {0x01, 0x00, 0xEF}, "\xC3\xAF"},
      {"UTF-16LE mark alone", {0x02, 0x00, 0xFF, 0xFE}, ""},
      {"UTF-16BE mark alone", {0x02, 0x00, 0xFE, 0xFF}, ""},
      {"two bytes cannot be a UTF-8 mark", {0x02, 0x00, 0xEF, 0xBB}, "\xC3\xAF\xC2\xBB"},
      {"windows-1252 index and a C1 control", {0x02, 0x00, 0x80, 0x81}, "\xE2\x82\xAC\xC2\x81"},
      {"UTF-8 mark alone", {0x03, 0x00, 0xEF, 0xBB, 0xBF}, ""},
      {"UTF-8 mark then text", {0x04, 0x00, 0xEF, 0xBB, 0xBF, 0x41}, "A"},
      {"UTF-8 with a bad continuation", {0x05, 0x00, 0xEF, 0xBB, 0xBF, 0xC3, 0x28}, R + "("},
      {"a second UTF-8 mark stays", {0x07, 0x00, 0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41}, "\xEF\xBB\xBF" "A"},
      {"UTF-16LE", {0x04, 0x00, 0xFF, 0xFE, 0x41, 0x00}, "A"},
      {"UTF-16BE", {0x04, 0x00, 0xFE, 0xFF, 0x00, 0x41}, "A"},
      {"UTF-16LE final odd byte", {0x05, 0x00, 0xFF, 0xFE, 0x41, 0x00, 0x42}, "A" + R},
      {"UTF-16LE unpaired high surrogate", {0x06, 0x00, 0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}, R + "A"},
      {"NUL stays", {0x03, 0x00, 0x61, 0x00, 0x62}, std::string("a\0b", 3)},
      {"spaces and controls at the ends stay", {0x04, 0x00, 0x20, 0x09, 0x41, 0x00}, std::string(" \tA\0", 4)},
      {"EF BB BF not at the start is windows-1252", {0x04, 0x00, 0x41, 0xEF, 0xBB, 0xBF}, "A\xC3\xAF\xC2\xBB\xC2\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = c.input;
    // The extra byte lies past the declared length, so any read beyond the record would change the
    // cursor position checked below.
    bytes.u8(0x5A);  // a following byte that must not be read
    RecordCursor cursor{bytes.span()};
    auto got = read_pstring(cursor, 2);
    ASSERT_TRUE(got) << display(got.error());
    EXPECT_EQ(*got, c.expected);
    // Position equals the prefix plus the declared body, so the reader stopped before the appended
    // byte.
    EXPECT_EQ(cursor.position(), c.input.size());
  }
}

TEST(ReadPString, PrefixWidths) {
  struct Case {
    const char* name;
    unsigned width;
    Bytes input;
  };
  const Case cases[] = {
      {"one byte", 1, Bytes{0x02}.raw("hi")},
      {"two bytes", 2, Bytes{}.u16(2).raw("hi")},
      {"four bytes", 4, Bytes{}.u32(2).raw("hi")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordCursor cursor{c.input.span()};
    auto got = read_pstring(cursor, c.width);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "hi");
    // One prefix plus two body bytes: for width 4 the cursor ends at 6.
    EXPECT_EQ(cursor.position(), c.width + 2u);
  }
}

// `start` places the cursor before the call. The reported offset is that start in hex, so 28 shows
// as 0x1c.
TEST(ReadPString, Failures) {
  struct Case {
    const char* name;
    unsigned width;
    Bytes input;
    std::uint64_t start;
    std::string display;
  };
  const Case cases[] = {
      {"width 3", 3, Bytes{}.zeros(40), 28, "Unsupported PString length size at 0x1c"},
      {"width 0", 0, Bytes{}.zeros(4), 0, "Unsupported PString length size at 0x0"},
      {"width 8", 8, Bytes{}.zeros(4), 2, "Unsupported PString length size at 0x2"},
      {"no length", 2, Bytes{0x01}, 0, "failed to fill whole buffer"},
      {"half a 4-byte length", 4, Bytes{0x01, 0x00}, 0, "failed to fill whole buffer"},
      {"body one byte short", 2, Bytes{0x05, 0x00, 0x41, 0x42, 0x43, 0x44}, 0, "failed to fill whole buffer"},
      {"16-bit length 0xFFFF in ten bytes", 2, Bytes{}.u16(0xFFFF).zeros(8), 0, "failed to fill whole buffer"},
      {"32-bit length 0xFFFFFFFF in ten bytes", 4, Bytes{}.u32(0xFFFFFFFF).zeros(6), 0, "failed to fill whole buffer"},
      {"8-bit length after an align past the end", 1, Bytes{0x01}, 4, "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordCursor cursor{c.input.span()};
    cursor.set_position(c.start);
    // Constructed after the input and cursor, so only allocations made by `read_pstring` and its
    // error are measured.
    LargestAllocation probe;
    auto got = read_pstring(cursor, c.width);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), c.display);
    // Only the error's own text may be allocated, never storage for the announced length.
    EXPECT_LT(probe.bytes(), 256u);
  }
  // An unsupported width reads nothing.
  const auto zeros = Bytes{}.zeros(40);
  RecordCursor cursor{zeros.span()};
  cursor.set_position(28);
  ASSERT_FALSE(read_pstring(cursor, 3));
  // An unsupported width fails before anything is consumed, leaving the cursor where it was set.
  EXPECT_EQ(cursor.position(), 28u);
}

// A declared length that is fully present must be reserved. The upper bound allows some growth but
// not a large multiple of the 3000 bytes.
TEST(ReadPString, ReservesOnlyForBytesThatArePresent) {
  const auto text = std::string(3000, 'x');
  const auto b = Bytes{}.u16(3000).raw(text);
  RecordCursor cursor{b.span()};
  LargestAllocation probe;
  auto got = read_pstring(cursor, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, text);
  EXPECT_GE(probe.bytes(), 3000u);  // the probe does see the real string's storage
  EXPECT_LT(probe.bytes(), 4 * 3000u);
}

struct LzCase {
  const char* name;
  Bytes stored;
  std::string expected;
};

// Copies every byte, including NULs, since the length is passed explicitly.
std::string as_text(const std::vector<std::byte>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(DecompressLrs, Decodes) {
  // As these cases show, a 4-byte little-endian decoded length is followed by flag bytes whose
  // bits, from bit 7 down, pick a literal (0) or a 2-byte back-reference (1). In the worked
  // example, flag 0x20 gives the literals "ab", then 02 02 gives distance 2 (high nibble of byte
  // two times 256 plus byte one) and length 2+2=4, producing "ababab". Distance 0 ends the stream.
  // A distance reaching before the start reads each byte from index 0 instead, which is how "ab"
  // plus 03 02 becomes "abaaba". Input that runs out returns what was decoded so far.
  const LzCase cases[] = {
      {"empty input", {}, ""},
      {"one byte is returned unchanged", {0x41}, "A"},
      {"three bytes are returned unchanged", {0x80, 0x01, 0x00}, std::string("\x80\x01\x00", 3)},
      {"zero decoded length ignores the rest", {0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42}, ""},
      {"length word alone", {0x05, 0x00, 0x00, 0x00}, ""},
      {"worked example", {0x06, 0x00, 0x00, 0x00, 0x20, 0x61, 0x62, 0x02, 0x02}, "ababab"},
      {"literals only", {0x03, 0x00, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7A}, "xyz"},
      {"stops at the decoded length", {0x02, 0x00, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7A}, "xy"},
      {"end marker 00 00", {0x09, 0x00, 0x00, 0x00, 0x40, 0x61, 0x00, 0x00, 0x62}, "a"},
      {"end marker ignores the length bits", {0x09, 0x00, 0x00, 0x00, 0x40, 0x61, 0x00, 0x0F, 0x62}, "a"},
      {"distance before the start is clamped", {0x06, 0x00, 0x00, 0x00, 0x20, 0x61, 0x62, 0x03, 0x02}, "abaaba"},
      {"far distance clamps to the first byte", {0x05, 0x00, 0x00, 0x00, 0x40, 0x71, 0xFF, 0xF2}, "qqqqq"},
      {"maximum length", {0x12, 0x00, 0x00, 0x00, 0x40, 0x7A, 0x01, 0x0F}, std::string(18, 'z')},
      {"maximum length cut at the decoded length", {0x05, 0x00, 0x00, 0x00, 0x40, 0x7A, 0x01, 0x0F, 0x41}, "zzzzz"},
      {"overlapping copy of two", {0x08, 0x00, 0x00, 0x00, 0x20, 0x61, 0x62, 0x02, 0x04}, "abababab"},
      {"input ends mid-stream", {0x0A, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62}, "ab"},
      {"back-reference cut after one byte", {0x0A, 0x00, 0x00, 0x00, 0x40, 0x61, 0x01}, "a"},
      {"final flag byte wants a back-reference", {0x0A, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x80}, "abcdefgh"},
      {"final flag byte wants a literal", {0x0A, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x00}, "abcdefgh"},
      {"ninth item uses bit 7 of the second flag byte",
       {0x0B, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x80, 0x08, 0x01}, "abcdefghabc"},
      {"a clear bit 7 in the second flag byte is a literal",
       {0x0A, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x40, 0x69, 0x01, 0x00}, "abcdefghii"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decompress_lrs(c.stored.span());
    ASSERT_TRUE(got);
    EXPECT_EQ(as_text(*got), c.expected);
  }
}

TEST(DecompressLrs, MaximumDistanceReachesBack4095Bytes) {
  // 4096 literals ("S" then alternating x and y), then a back-reference 4095 bytes back.
  Bytes stored;
  stored.u32(4096 + 3);
  Bytes literals;
  for (int i = 0; i < 4096; ++i) literals.u8(static_cast<std::uint8_t>(i == 0 ? 'S' : (i % 2 ? 'x' : 'y')));
  std::string expected;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    // Every eighth literal starts a new all-zero flag byte, so all 4096 items are literals.
    if (i % 8 == 0) stored.u8(0x00);
    stored.u8(static_cast<std::uint8_t>(literals.vec()[i]));
    expected += static_cast<char>(literals.vec()[i]);
  }
  // distance 4095 from length 4096 points at byte 1 ('x'), length 3: x y x.
  stored.u8(0x80).u8(0xFF).u8(0xF1);
  expected += "xyx";
  auto got = decompress_lrs(stored.span());
  ASSERT_TRUE(got);
  EXPECT_EQ(as_text(*got), expected);
}

// A back-reference is corrupt when nothing has been decoded yet for it to point at.
TEST(DecompressLrs, LeadingBackReferenceIsCorrupt) {
  struct Case {
    const char* name;
    Bytes stored;
  };
  const Case cases[] = {
      {"first item", {0x05, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00}},
      {"after a flag byte with no literals decoded", {0x05, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xF0, 0x41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decompress_lrs(c.stored.span()));
  }
  // Not corrupt: the end marker first, or a back-reference that lacks its second byte.
  EXPECT_TRUE(decompress_lrs(Bytes{0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0x0F}.span()));
  // With its second byte absent, the back-reference is never decoded, so the stream just ends.
  EXPECT_TRUE(decompress_lrs(Bytes{0x05, 0x00, 0x00, 0x00, 0x80, 0x01}.span()));
}

// `max_reserved` is 8 bytes per stream byte after the length word, or the decoded length when that
// is smaller. A stream with only its length word must allocate nothing.
TEST(DecompressLrs, ReservesNoMoreThanTheStreamCanYield) {
  struct Case {
    const char* name;
    Bytes stored;
    std::size_t max_reserved;
  };
  const Case cases[] = {
      {"huge decoded length, five stream bytes", Bytes{}.u32(0xFFFFFFFF).u8(0x00).raw("abcd"), 8 * 5},
      {"huge decoded length, length word only", Bytes{}.u32(0xFFFFFFFF), 0},
      {"decoded length below the stream bound", Bytes{}.u32(3).u8(0x00).raw("abcdefgh"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is built before the probe, so only allocations made by the decoder are counted.
    LargestAllocation probe;
    auto got = decompress_lrs(c.stored.span());
    ASSERT_TRUE(got);
    EXPECT_LE(probe.bytes(), c.max_reserved);
  }
}

TEST(CompressLrs, RoundTrips) {
  struct Case {
    const char* name;
    std::string input;
    bool repetitive;  // must come out much smaller than it went in
  };
  std::string pseudo_random;
  // A fixed-seed linear congruential sequence, so the same 20000 bytes are generated on every run.
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    pseudo_random += static_cast<char>((state >> 16) % 7);  // few symbols: many short matches
  }
  std::string far_repeat = std::string(5000, 'q');
  // Multiplying by 7919 modulo 26 spreads the letters so that repeats of any length are rare
  // within the first 5000 bytes.
  for (int i = 0; i < 5000; ++i) far_repeat[i] = static_cast<char>('a' + (i * 7919) % 26);
  far_repeat += far_repeat.substr(0, 300);  // repeats from 5000 back: beyond the window
  const Case cases[] = {
      {"empty", "", false},
      {"one byte", "x", false},
      {"two equal bytes", "xx", false},
      {"short text", "abababababab, the abc of it", false},
      {"long run", std::string(10000, '\0'), true},
      {"pseudo-random", pseudo_random, false},
      {"repeat beyond the window", far_repeat, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* data = reinterpret_cast<const std::byte*>(c.input.data());
    // The encoder's output is the stream format that `decompress_lrs` reads, length word included.
    const auto stored = test::compress_lrs({data, c.input.size()});
    auto back = decompress_lrs(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(as_text(*back), c.input);
    if (c.repetitive) {
      // Only the long run must shrink below a quarter of its size. Every other case is checked for
      // the round trip alone.
      EXPECT_LT(stored.size(), c.input.size() / 4);
    }
  }
}

}  // namespace
}  // namespace marrowline::dat
