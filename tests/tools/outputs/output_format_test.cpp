#include "tools/outputs/output_format.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace marrowline::tools {
namespace {

using namespace std::string_literals;

TEST(OutputFormat, DecimalAndIdForms) {
  struct Case {
    const char* name;
    void (*append)(std::string&);
    std::string expected;
  };
  const Case cases[] = {
      {"decimal zero", [](std::string& o) { append_decimal(o, 0); }, "0"},
      {"decimal", [](std::string& o) { append_decimal(o, 4096); }, "4096"},
      {"decimal u64 max", [](std::string& o) { append_decimal(o, UINT64_MAX); }, "18446744073709551615"},
      {"id zero-padded", [](std::string& o) { append_id(o, 0x2000001); }, "\"0x02000001\""},
      {"id upper-case digits", [](std::string& o) { append_id(o, 0x3300ABCD); }, "\"0x3300ABCD\""},
      {"id zero", [](std::string& o) { append_id(o, 0); }, "\"0x00000000\""},
      {"id max", [](std::string& o) { append_id(o, 0xFFFFFFFF); }, "\"0xFFFFFFFF\""},
      {"true", [](std::string& o) { append_bool(o, true); }, "true"},
      {"false", [](std::string& o) { append_bool(o, false); }, "false"},
      {"null", [](std::string& o) { append_null(o); }, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "x";  // appenders add to what is there
    c.append(out);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

TEST(OutputFormat, SixDecimalForm) {
  struct Case {
    const char* name;
    double value;
    std::string expected;
  };
  const Case cases[] = {
      {"zero", 0.0, "0.000000"},
      {"negative zero", -0.0, "0.000000"},
      {"one", 1.0, "1.000000"},
      {"negative", -2.25, "-2.250000"},
      {"negative rounding to zero keeps its sign", -1e-7, "-0.000000"},
      {"tiny positive", 1e-7, "0.000000"},
      // 1/128 is exactly 0.0078125: a true tie, to the even digit.
      {"tie to even, down", 1.0 / 128, "0.007812"},
      {"tie to even, up", 3.0 / 128, "0.023438"},
      {"negative tie", -1.0 / 128, "-0.007812"},
      // 0.5e-6 is stored just below the tie, 2.5e-6 just above it: the exact value decides.
      {"5e-7 lies below the tie", 0.5e-6, "0.000000"},
      {"1.5e-6 lies above the tie", 1.5e-6, "0.000002"},
      {"2.5e-6 lies above the tie", 2.5e-6, "0.000003"},
      {"integer part in full", 1e20, "100000000000000000000.000000"},
      {"largest double in full", DBL_MAX,
       "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
       "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
       "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_six_decimal(out, c.value);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(OutputFormat, SixDecimalFloatsAreWidened) {
  struct Case {
    const char* name;
    float value;
    std::string expected;
  };
  const Case cases[] = {
      {"0.1f keeps its exact binary value", 0.1f, "0.100000"},
      {"0.3f", 0.3f, "0.300000"},
      {"16777217 is not a float", 16777217.0f, "16777216.000000"},
      {"float tie", 1.0f / 128, "0.007812"},
      {"float negative zero", -0.0f, "0.000000"},
      {"float NaN", std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_six_decimal(out, c.value);
    EXPECT_EQ(out, c.expected);
  }
}

// Most values take an integer-only path and the largest take fmt's general one; both must give the
// text of exactly rounding the binary value. Swept here: ties and their neighbours at every scale,
// values around the switch between the two paths, and a spread of floats and doubles.
TEST(OutputFormat, SixDecimalMatchesExactRoundingAtEveryScale) {
  std::vector<double> values;
  for (int e = -1074; e <= 60; ++e) {
    const double p = std::ldexp(1.0, e);
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 3 * p, 5 * p}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  // k + 1/2 millionths: exact ties where representable, the nearest neighbours otherwise.
  for (std::uint64_t k = 0; k < 4000; ++k) {
    const double tie = (static_cast<double>(k) + 0.5) / 1e6;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1.0));
  }
  for (const double limit : {0x1p44, 1e13, 17592186044415.9999}) {
    values.push_back(limit);
    values.push_back(std::nextafter(limit, 0.0));
    values.push_back(-std::nextafter(limit, 0.0));
  }
  std::uint64_t state = 0x243F6A8885A308D3ull;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto low = static_cast<std::uint32_t>(state >> 32);
    values.push_back(std::bit_cast<float>(low & 0x5FFFFFFFu));   // floats, magnitudes up to ~2^65
    values.push_back(static_cast<double>(low) / 4096.0 - 5e5);  // doubles of either sign
  }
  for (const double v : values) {
    if (!std::isfinite(v) || v == 0.0) continue;
    SCOPED_TRACE(fmt::format("{:a}", v));
    std::string out;
    append_six_decimal(out, v);
    EXPECT_EQ(out, fmt::format("{:.6f}", v));
  }
}

TEST(OutputFormat, JsonStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "Dawn", R"("Dawn")"},
      {"quote, backslash and line feed", "He said \"hi\" \\ x\ny", R"("He said \"hi\" \\ x\ny")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls in lower-case hex", "\x01\x1F\x0B"s + "\0"s, R"("\u0001\u001f\u000b\u0000")"},
      {"slash and DEL unchanged", "a/b\x7F", "\"a/b\x7F\""},
      {"non-ASCII unchanged", "Ünïcödé 🐉", "\"Ünïcödé 🐉\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(OutputFormat, Arrays) {
  std::string out;
  append_array(out, std::vector<std::uint32_t>{}, [](std::string& o, std::uint32_t v) { append_decimal(o, v); });
  EXPECT_EQ(out, "[]");
  out.clear();
  append_array(out, std::vector<std::uint32_t>{3, 0, 12}, [](std::string& o, std::uint32_t v) { append_decimal(o, v); });
  EXPECT_EQ(out, "[3,0,12]");
  out.clear();
  append_array(out, std::vector<double>{0.5, -0.0}, [](std::string& o, double v) { append_six_decimal(o, v); });
  EXPECT_EQ(out, "[0.500000,0.000000]");
}

}  // namespace
}  // namespace marrowline::tools
