#pragma once
// A size typed on the command line, read as GNU split reads one: a decimal count of bytes,
// optionally followed by a unit. K, M, G and T (either case) and KiB, MiB, GiB and TiB are
// powers of 1024; KB, MB, GB and TB are powers of 1000.
#include <cstdint>
#include <string>
#include <string_view>

namespace qtxfs::cli {

// Why text is not a size: empty, negative, fractional, zero, an unknown unit, or more bytes than
// 64 bits count. Empty when it is one; bytes then holds it.
std::string ReadSize(std::string_view text, std::uint64_t& bytes);

// "OPTION VALUE: why" for an option whose value is no size; empty when it is one (bytes set).
std::string ReadSizeOption(std::string_view option, const std::string& value, std::uint64_t& bytes);

}  // namespace qtxfs::cli
