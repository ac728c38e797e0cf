#pragma once
// RFC 3339 date-times: read strictly, written again with the offset they came with.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace updater {

struct DateTime {
    std::chrono::sys_seconds local;   // wall-clock time at `offset`, to the second
    std::uint32_t nanoseconds = 0;    // below that second
    std::int32_t offset_minutes = 0;  // east of UTC
};

// Every date-time from year 0000 to 9999; a leap second (":60", only at the end of a UTC month)
// reads as the last instant of its minute. Messages name the first component that is wrong,
// e.g. "the `month` component is out of range".
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

// "Z" for a zero offset; fractional seconds only when present, without trailing zeros.
std::expected<std::string, std::string> format_rfc3339(const DateTime& value);

}  // namespace updater
