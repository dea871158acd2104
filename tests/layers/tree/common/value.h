/*
 * Declares one struct that wraps a single 32-bit unsigned value.
 */
#pragma once
#include <cstdint>
struct Value { std::uint32_t v; };
