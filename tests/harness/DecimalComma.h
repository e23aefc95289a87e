// Runs a test body under a decimal-comma locale, as a German user would have it. The locale
// is installed by scripts/install-deps; without it the test fails rather than passing
// quietly where the decimal-comma fault would show.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace kym::test {

// Switches the process to de_DE.UTF-8; false (with a failure recorded) when it is missing.
inline bool UseDecimalCommaLocale()
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        ADD_FAILURE() << "the de_DE.UTF-8 locale is not installed: run scripts/install-deps";
        return false;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5") << "the locale should really use a decimal comma";
    return true;
}

class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UseDecimalCommaLocale()); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace kym::test
