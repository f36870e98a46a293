#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "forms/RunTime.h"

namespace {

struct Case {
    std::string text;
    std::int32_t value;
    std::size_t errorPosition;  // 0: the whole text was read
};

class TextToIntegerTest : public testing::TestWithParam<Case> {};

TEST_P(TextToIntegerTest, ReadsValueAndStopPosition) {
    const Case& c = GetParam();
    const IntegerScan scan = TextToInteger(c.text);
    EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(scan.errorPosition, c.errorPosition) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TextToIntegerTest,
    testing::Values(
        Case{"128", 128, 0}, Case{"0", 0, 0}, Case{"255", 255, 0}, Case{"256", 256, 0},
        Case{"300", 300, 0}, Case{"-1", -1, 0}, Case{" 64", 64, 0}, Case{"64 ", 64, 3},
        Case{"+7", 7, 0}, Case{"12a", 12, 3}, Case{"-5x", 5, 3}, Case{"$80", 128, 0},
        Case{"$ff", 255, 0}, Case{"", 0, 1}, Case{"-", 0, 2}, Case{"$", 0, 2},
        Case{"-$10", 0, 2}, Case{"abc", 0, 1}));

INSTANTIATE_TEST_SUITE_P(
    Boundaries, TextToIntegerTest,
    testing::Values(
        // Decimal: a digit is still taken while the value is at most 214,748,364.
        Case{"2147483647", 2147483647, 0},
        Case{"-2147483648", INT32_MIN, 0},
        Case{"2147483648", INT32_MIN, 0},              // wraps around
        Case{"2147483649", -2147483647, 0},            // the largest value the rule lets in
        Case{"-2147483649", 2147483647, 0},            // negating wraps as well
        Case{"21474836490", -2147483647, 11},          // stops once past 214,748,364
        Case{"-21474836490", -2147483647, 12},         // stopped early: the sign is dropped
        Case{"99999999999", 999999999, 10},
        // Hexadecimal: a digit is still taken while the value is at most 268,435,455.
        Case{"$7FFFFFFF", INT32_MAX, 0},
        Case{"$FFFFFFFF", -1, 0},
        Case{"$100000000", 0x10000000, 10},
        Case{"$Ab", 0xAB, 0}, Case{"$g", 0, 2},
        // Signs and prefixes.
        Case{"+$10", 0, 2}, Case{"$-5", 0, 2}, Case{"--5", 0, 2}, Case{"+-5", 0, 2},
        Case{"-0", 0, 0}, Case{"0x10", 0, 2}, Case{"007", 7, 0},
        // Only character 32 counts as a leading space.
        Case{"   9", 9, 0}, Case{"\t9", 0, 1}, Case{"\n9", 0, 1}, Case{"\xC2\xA0" "9", 0, 1},
        Case{"- 5", 0, 2}, Case{"    ", 0, 5},
        // Non-ASCII text: positions count characters, not bytes.
        Case{"12\xC3\xA9", 12, 3}, Case{"\xC3\xA9\xC3\xA9" "1", 0, 1},
        Case{"1\xE2\x82\xAC" "2", 1, 2}, Case{"\xEF\xBC\x91", 0, 1},  // a full-width digit one
        // Embedded NUL is just another character that is not a digit.
        Case{std::string("4\0" "2", 3), 4, 2}));

TEST(TextToIntegerLongText, StopsAtTheLimitAndReportsThePosition) {
    const std::string digits(100000, '7');
    const IntegerScan scan = TextToInteger(digits);
    EXPECT_EQ(scan.value, 777777777);
    EXPECT_EQ(scan.errorPosition, 10u);

    const std::string zeros = std::string(100000, '0') + "42";
    EXPECT_EQ(TextToInteger(zeros).value, 42);
    EXPECT_EQ(TextToInteger(zeros).errorPosition, 0u);

    const std::string spaces = std::string(100000, ' ') + "-3";
    EXPECT_EQ(TextToInteger(spaces).value, -3);
}

}  // namespace
