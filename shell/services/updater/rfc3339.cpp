/*
 * Parses and formats RFC 3339 date-times. parse_rfc3339 walks the text once with a Reader cursor,
 * taking fixed-width digit fields and single separator characters. It range-checks each component
 * as soon as it is read, so the error names the first bad one. The result keeps the local
 * wall-clock time plus the offset instead of converting to UTC. format_rfc3339 splits that local
 * time back into fields and appends the fraction and the offset.
 */
#include "shell/services/updater/rfc3339.h"

#include <date/date.h>

#include <cstdio>

namespace updater {
namespace {

// A forward-only cursor; peek yields '\0' past the end, so a character test needs no separate
// bound check.
class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }

    // Exactly `width` digits.
    std::expected<int, std::string> digits(int width, const char* component) {
        int v = 0;
        for (int i = 0; i < width; ++i) {
            if (at_end()) return std::unexpected("premature end of input");
            char c = s_[pos_];
            // Signs and spaces are rejected, so "+5" or " 5" never reads as a number.
            if (c < '0' || c > '9')
                return std::unexpected(std::string("the `") + component +
                                       "` component could not be parsed");
            v = v * 10 + (c - '0');
            ++pos_;
        }
        return v;
    }
    std::expected<void, std::string> literal(std::string_view any_of, const char* what) {
        if (at_end()) return std::unexpected("premature end of input");
        // any_of lists the accepted characters; for example, "Tt" takes either case of the
        // date-time separator.
        if (any_of.find(s_[pos_]) == std::string_view::npos)
            return std::unexpected(std::string("the `") + what + "` separator could not be parsed");
        ++pos_;
        return {};
    }
    void skip() { ++pos_; }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

std::string out_of_range(const char* component) {
    return std::string("the `") + component + "` component is out of range";
}

}  // namespace

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    Reader r(text);
    auto year = r.digits(4, "year");
    if (!year) return std::unexpected(year.error());
    if (auto e = r.literal("-", "date"); !e) return std::unexpected(e.error());
    auto month = r.digits(2, "month");
    if (!month) return std::unexpected(month.error());
    // The month is range-checked before the day, so ymd.ok() below can fail only because of the
    // day.
    if (*month < 1 || *month > 12) return std::unexpected(out_of_range("month"));
    if (auto e = r.literal("-", "date"); !e) return std::unexpected(e.error());
    auto day = r.digits(2, "day");
    if (!day) return std::unexpected(day.error());
    date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                             date::day{static_cast<unsigned>(*day)}};
    // ymd.ok() rejects days past the month's length, counting leap years, so 2023-02-29 fails
    // here.
    if (*day < 1 || !ymd.ok()) return std::unexpected(out_of_range("day"));
    if (auto e = r.literal("Tt", "date and time"); !e) return std::unexpected(e.error());
    auto hour = r.digits(2, "hour");
    if (!hour) return std::unexpected(hour.error());
    if (*hour > 23) return std::unexpected(out_of_range("hour"));
    if (auto e = r.literal(":", "time"); !e) return std::unexpected(e.error());
    auto minute = r.digits(2, "minute");
    if (!minute) return std::unexpected(minute.error());
    if (*minute > 59) return std::unexpected(out_of_range("minute"));
    if (auto e = r.literal(":", "time"); !e) return std::unexpected(e.error());
    auto second = r.digits(2, "second");
    if (!second) return std::unexpected(second.error());
    // 60 is let through here and checked against the leap-second rule once the offset is known.
    if (*second > 60) return std::unexpected(out_of_range("second"));

    std::int64_t nanos = 0;
    if (r.peek() == '.') {
        r.skip();
        int count = 0;
        // Any number of fraction digits is accepted, but only the first nine are kept, so
        // ".1234567891" truncates to 123456789 ns.
        while (!r.at_end() && r.peek() >= '0' && r.peek() <= '9') {
            if (count < 9) nanos = nanos * 10 + (r.peek() - '0');
            ++count;
            r.skip();
        }
        if (count == 0) return std::unexpected("the `subsecond` component could not be parsed");
        // Short fractions are scaled up to nanoseconds: ".5" reads as 5, which then becomes
        // 500000000.
        for (int i = count; i < 9; ++i) nanos *= 10;
    }

    int offset = 0;
    if (r.peek() == 'Z' || r.peek() == 'z') {
        r.skip();
    } else {
        // The offset is mandatory, so text that ends after the seconds or the fraction fails here.
        if (r.at_end()) return std::unexpected("premature end of input");
        char sign = r.peek();
        if (sign != '+' && sign != '-')
            return std::unexpected("the `offset hour` component could not be parsed");
        r.skip();
        auto oh = r.digits(2, "offset hour");
        if (!oh) return std::unexpected(oh.error());
        if (*oh > 23) return std::unexpected(out_of_range("offset hour"));
        if (auto e = r.literal(":", "offset"); !e) return std::unexpected(e.error());
        auto om = r.digits(2, "offset minute");
        if (!om) return std::unexpected(om.error());
        if (*om > 59) return std::unexpected(out_of_range("offset minute"));
        // For example, "-05:30" gives -330 minutes.
        offset = (*oh * 60 + *om) * (sign == '-' ? -1 : 1);
    }
    if (!r.at_end()) return std::unexpected("unexpected trailing characters");

    // This is the start of the local minute. The seconds are added separately so that a leap
    // second can be placed.
    const sys_seconds minute_start{sys_days{date::sys_days{ymd}.time_since_epoch()} + hours(*hour) +
                                   minutes(*minute)};
    DateTime dt;
    dt.offset_minutes = offset;
    if (*second == 60) {
        // Leap seconds are inserted as the last second of a UTC month.
        const sys_seconds utc = minute_start - minutes(offset);
        const auto utc_day = floor<days>(utc);
        const date::year_month_day utc_ymd{date::sys_days{utc_day.time_since_epoch()}};
        const date::year_month_day_last month_end{utc_ymd.year(),
                                                  date::month_day_last{utc_ymd.month()}};
        // The UTC time must be 23:59 on the last day of the UTC month, judged by the UTC date and
        // not the local one.
        if (utc - utc_day != hours(23) + minutes(59) || utc_ymd.day() != month_end.day())
            return std::unexpected(out_of_range("second"));
        // Any fraction given with the leap second is dropped; the value becomes :59 plus 999999999
        // ns.
        dt.local = minute_start + seconds(59);
        dt.nanoseconds = 999'999'999;
        return dt;
    }
    dt.local = minute_start + seconds(*second);
    dt.nanoseconds = static_cast<std::uint32_t>(nanos);
    return dt;
}

std::expected<std::string, std::string> format_rfc3339(const DateTime& value) {
    using namespace std::chrono;
    // floor rounds toward negative infinity, so a local time before 1970 still lands on its own
    // day with a non-negative time of day.
    auto day = floor<days>(value.local);
    date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
    int y = static_cast<int>(ymd.year());
    // These are the same limits parsing enforces: four-digit years and offsets under 24 hours.
    if (y < 0 || y > 9999 || value.nanoseconds > 999'999'999 || value.offset_minutes <= -24 * 60 ||
        value.offset_minutes >= 24 * 60)
        return std::unexpected("Failed to format date");
    auto secs = value.local - day;
    const std::uint32_t nanos = value.nanoseconds;
    char buf[64];
    long s = secs.count();
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), s / 3600,
                  s / 60 % 60, s % 60);
    std::string out = buf;
    // A zero fraction is omitted. Otherwise nine digits are written and trailing zeros are
    // trimmed, so 500000000 becomes ".5".
    if (nanos > 0) {
        std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(nanos));
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    // A zero offset is written as Z, so "+00:00" input comes back as "Z".
    if (value.offset_minutes == 0) {
        out += 'Z';
    } else {
        // Hours and minutes come from the magnitude, and the sign is written once: -330 gives
        // "-05:30".
        int off = value.offset_minutes < 0 ? -value.offset_minutes : value.offset_minutes;
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", value.offset_minutes < 0 ? '-' : '+',
                      off / 60, off % 60);
        out += buf;
    }
    return out;
}

}  // namespace updater
