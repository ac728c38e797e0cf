/*
 * Checks the updater's RFC 3339 reader and writer as a round trip, and checks the exact errors the
 * reader gives. Each accepted text is parsed and written out again, and it must come back in
 * normal form: T and Z are upper case, a zero offset is written as Z, other offsets are kept, and
 * zeros at the end of a fraction are dropped. Fractions are cut to nine digits, and a valid leap
 * second becomes the last nanosecond of its minute. Each refused text must fail with the message
 * the table names.
 */
#include "shell/services/updater/rfc3339.h"

#include <gtest/gtest.h>

using namespace updater;

TEST(Rfc3339, ReadsAndWritesAgainKeepingTheOffset) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
        {"2020-06-22t19:25:57z", "2020-06-22T19:25:57Z"},
        {"2020-06-22T19:25:57+00:00", "2020-06-22T19:25:57Z"},
        {"2020-06-22T19:25:57-05:30", "2020-06-22T19:25:57-05:30"},
        {"2024-02-29T00:00:00.120Z", "2024-02-29T00:00:00.12Z"},
        {"2024-02-29T23:59:59.123456789123+01:00", "2024-02-29T23:59:59.123456789+01:00"},
        // A leap second is the last instant of its minute.
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
        {"1990-12-31T15:59:60.5-08:00", "1990-12-31T15:59:59.999999999-08:00"},
        {"2015-07-01T01:59:60+02:00", "2015-07-01T01:59:59.999999999+02:00"},
        // Every year that four digits write.
        {"2300-01-01T00:00:00Z", "2300-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
        {"1600-01-01T00:00:00Z", "1600-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00+23:59", "0000-01-01T00:00:00+23:59"},
    };
    for (const auto& c : cases) {
        auto dt = parse_rfc3339(c.in);
        // ASSERT rather than EXPECT, so a failed parse stops the test before *dt reads an empty
        // result.
        ASSERT_TRUE(dt) << c.in << ": " << dt.error();
        auto text = format_rfc3339(*dt);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.out);
    }
}

// A second of 60 is refused on 2016-12-30 at 23:59 UTC, so the reader checks the date as well as
// the time of day. 2016-12-31T23:59:60+01:00 is 22:59:60 UTC, so it is refused too. A five-digit
// year fails at the date separator, because the year takes exactly four digits.
TEST(Rfc3339, RefusesWhatIsNoDateTime) {
    struct Case {
        const char* in;
        const char* error;
    } cases[] = {
        {"2020-13-01T00:00:00Z", "the `month` component is out of range"},
        {"2023-02-29T00:00:00Z", "the `day` component is out of range"},
        {"2020-06-00T00:00:00Z", "the `day` component is out of range"},
        {"2020-06-22T24:00:00Z", "the `hour` component is out of range"},
        {"2020-06-22T12:00:60Z", "the `second` component is out of range"},
        {"2016-12-30T23:59:60Z", "the `second` component is out of range"},
        {"2016-12-31T23:59:60+01:00", "the `second` component is out of range"},
        {"2016-12-31T23:59:61Z", "the `second` component is out of range"},
        {"10000-01-01T00:00:00Z", "the `date` separator could not be parsed"},
        {"2020-06-22T19:25:57", "premature end of input"},
        {"2020-06-22 19:25:57Z", "the `date and time` separator could not be parsed"},
        {"2020-6-22T19:25:57Z", "the `month` component could not be parsed"},
        {"2020-06-22T19:25:57.Z", "the `subsecond` component could not be parsed"},
        {"2020-06-22T19:25:57Z trailing", "unexpected trailing characters"},
        {"2020-06-22T19:25:57+0100", "the `offset` separator could not be parsed"},
        {"", "premature end of input"},
    };
    for (const auto& c : cases) {
        auto dt = parse_rfc3339(c.in);
        // ASSERT_FALSE stops the row before dt.error() is read from a result that succeeded.
        ASSERT_FALSE(dt) << c.in;
        EXPECT_EQ(dt.error(), c.error) << c.in;
    }
}
