// The dialogs' lenient reading of what the user types into their number fields.
#include "dialogs/DialogText.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

TEST(DialogNum, ReadsTheLongestDecimalPrefix)
{
    struct Row {
        const char* text;
        double value;
    } rows[] = {
        {"1.5", 1.5},
        {"  1.5ms", 1.5},
        {"\t-3", -3},
        {"+2", 2},
        {".5", 0.5},
        {"7.", 7},
        {"1e3", 1000},
        {"2.5E-1 s", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {"1,5", 1},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"- 5", 0},
        // Not decimal: reading stops where a decimal number cannot go on.
        {"0x10", 0},
        {"0x1p3", 0},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"NAN(1)", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(dlg::num(r.text), r.value) << '"' << r.text << '"';
}

} // namespace
} // namespace kym
