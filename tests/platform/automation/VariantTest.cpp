/*
 * Checks the conversions and value types of the automation layer: variants, strings, GUIDs and
 * result codes. Most conversion rules sit in one table, whose rows run through VariantChangeType
 * and are compared by type and value, with a readable description when they differ. Separate tests
 * cover what a single row cannot show: the process locale, exact round trips, the destination
 * after a failure, and references. The rest checks ownership on copying, text encodings, and the
 * parsing and printing of GUIDs and result codes.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/automation/Automation.h"
#include "tests/harness/DecimalComma.h"

using namespace kym;

namespace {

// Used for failure messages only. Text is quoted so that blanks show, and a value that does not
// convert to text is described by its type name alone.
std::string describe(const VARIANT& v)
{
    Variant text;
    // A null BSTR is a valid empty string, but a view should not be built on a null pointer, so an
    // empty literal takes its place. The length comes from SysStringLen, which counts embedded
    // zeros.
    if (v.vt == VT_BSTR) return "VT_BSTR \"" + toUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal))) + "\"";
    if (FAILED(VariantChangeType(&text, &v, VARIANT_NOVALUEPROP, VT_BSTR))) return varTypeName(v.vt);
    return varTypeName(v.vt) + " " + text.toUtf8();
}

// The types must match before any value is compared, so an I4 of 2 is not the same as an I2 of 2.
bool sameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR:
        return std::u16string_view(a.bstrVal ? a.bstrVal : u"", SysStringLen(a.bstrVal)) ==
               std::u16string_view(b.bstrVal ? b.bstrVal : u"", SysStringLen(b.bstrVal));
    // NaN is unequal to itself, so two NaNs are accepted explicitly.
    case VT_R8: return a.dblVal == b.dblVal || (std::isnan(a.dblVal) && std::isnan(b.dblVal));
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_I1: return a.cVal == b.cVal;
    case VT_UI1: return a.bVal == b.bVal;
    // A variant bool is a 16-bit value in the same storage as iVal, with true stored as -1.
    case VT_I2: case VT_BOOL: return a.iVal == b.iVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    // Meant for the 32-bit types, such as VT_I4, VT_UI4 and VT_ERROR. A type of another width
    // needs its own case.
    default: return a.lVal == b.lVal;
    }
}

// `expected` counts only when `hr` is a success, so failing rows leave it empty. `flags` comes
// last with a default, so most rows can omit it.
struct ChangeCase {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    Variant expected;
    std::uint16_t flags = 0;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The C++ type of each literal decides the source variant type, so the casts matter: 40000 is an
// I4, while std::uint32_t(4294967295u) is a UI4. Reals turn to exponent form from 1E+15, R4
// already from 1E+07. Text too large for a real overflows, but text too small for one becomes 0.
std::vector<ChangeCase> changeCases()
{
    // Halves round to the even neighbour, and the range is judged after rounding. So 2147483647.4
    // becomes 2147483647 and fits, 2147483647.5 becomes 2147483648 and overflows, and
    // -2147483648.5 becomes -2147483648 and still fits.
    return {
        {"half to even down", 2.5, VT_I4, S_OK, 2},
        {"half to even up", 3.5, VT_I4, S_OK, 4},
        {"negative half to even", -2.5, VT_I4, S_OK, -2},
        {"negative half up", -3.5, VT_I4, S_OK, -4},
        {"just above half", 2.5000001, VT_I4, S_OK, 3},
        {"just below half", 2.4999999, VT_I4, S_OK, 2},
        {"float half to I2", 1.5f, VT_I2, S_OK, std::int16_t(2)},
        {"float half to zero", 0.5f, VT_I2, S_OK, std::int16_t(0)},
        {"real at I4 max", 2147483647.4, VT_I4, S_OK, 2147483647},
        {"real rounding past I4 max", 2147483647.5, VT_I4, DISP_E_OVERFLOW, {}},
        {"real at I4 min half", -2147483648.5, VT_I4, S_OK, std::int32_t(-2147483647 - 1)},
        {"NaN to integer", kNaN, VT_I4, DISP_E_OVERFLOW, {}},
        {"255 to UI1", 255, VT_UI1, S_OK, std::uint8_t(255)},
        {"256 to UI1", 256, VT_UI1, DISP_E_OVERFLOW, {}},
        {"-1 to UI1", -1, VT_UI1, DISP_E_OVERFLOW, {}},
        {"-129 to I1", -129, VT_I1, DISP_E_OVERFLOW, {}},
        {"40000 to I2", 40000, VT_I2, DISP_E_OVERFLOW, {}},
        {"UI4 max to I4", std::uint32_t(4294967295u), VT_I4, DISP_E_OVERFLOW, {}},
        {"-1 to UI4", -1, VT_UI4, DISP_E_OVERFLOW, {}},
        {"huge real to R4", 1e40, VT_R4, DISP_E_OVERFLOW, {}},
        {"real to R4", 0.25, VT_R4, S_OK, 0.25f},
        {"true to I4", true, VT_I4, S_OK, -1},
        {"true to R8", true, VT_R8, S_OK, -1.0},
        {"true to UI1 keeps its bits", true, VT_UI1, S_OK, std::uint8_t(255)},
        {"true to text", true, VT_BSTR, S_OK, u"-1"},
        {"false to text", false, VT_BSTR, S_OK, u"0"},
        {"true to words", true, VT_BSTR, S_OK, u"True", VARIANT_ALPHABOOL},
        {"5 to bool", 5, VT_BOOL, S_OK, true},
        {"0.0 to bool", 0.0, VT_BOOL, S_OK, false},
        {"'True' to bool", u"True", VT_BOOL, S_OK, true},
        {"' false ' to bool", u" false ", VT_BOOL, S_OK, false},
        {"'0' to bool", u"0", VT_BOOL, S_OK, false},
        {"'abc' to bool", u"abc", VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"text with blanks to I4", u"  42 ", VT_I4, S_OK, 42},
        {"text real to I4 rounds", u"2.5", VT_I4, S_OK, 2},
        {"text exponent to I4", u"-7.5e1", VT_I4, S_OK, -75},
        {"plus sign", u"+3", VT_I4, S_OK, 3},
        {"decimal comma is not a number", u"1,5", VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"empty text", u"", VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"trailing letters", u"12abc", VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"hex is not decimal", u"0x10", VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"infinity is not a number", u"inf", VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"text beyond R8", u"1e400", VT_R8, DISP_E_OVERFLOW, {}},
        {"text beyond UI1", u"300", VT_UI1, DISP_E_OVERFLOW, {}},
        {"text to R8", u"0.1", VT_R8, S_OK, 0.1},
        {"tiny text to R8", u"1e-400", VT_R8, S_OK, 0.0},
        {"R8 to shortest text", 0.1, VT_BSTR, S_OK, u"0.1"},
        {"third to shortest text", 1.0 / 3, VT_BSTR, S_OK, u"0.3333333333333333"},
        {"R4 to shortest text", 0.1f, VT_BSTR, S_OK, u"0.1"},
        {"large R8 to text", 1e300, VT_BSTR, S_OK, u"1E+300"},
        {"round R8 stays plain", 100000.0, VT_BSTR, S_OK, u"100000"},
        {"R8 with 15 digits stays plain", 123456789012345.0, VT_BSTR, S_OK, u"123456789012345"},
        {"R8 from 1E+15 has an exponent", 1e15, VT_BSTR, S_OK, u"1E+15"},
        {"long R8 with an exponent", 1.2345678901234568e17, VT_BSTR, S_OK, u"1.2345678901234568E+17"},
        {"small R8 stays plain", 0.0001, VT_BSTR, S_OK, u"0.0001"},
        {"smaller R8 has an exponent", -1.5e-5, VT_BSTR, S_OK, u"-1.5E-05"},
        {"R4 below 1E+07 stays plain", 1234567.0f, VT_BSTR, S_OK, u"1234567"},
        {"R4 from 1E+07 has an exponent", 1e7f, VT_BSTR, S_OK, u"1E+07"},
        {"exponent text to R8", u"1.5E-05", VT_R8, S_OK, 1.5e-5},
        {"negative I4 to text", -12, VT_BSTR, S_OK, u"-12"},
        {"UI4 to text", std::uint32_t(4000000000u), VT_BSTR, S_OK, u"4000000000"},
        {"empty to I4", Variant(), VT_I4, S_OK, 0},
        {"empty to R8", Variant(), VT_R8, S_OK, 0.0},
        {"empty to text", Variant(), VT_BSTR, S_OK, u""},
        {"empty to bool", Variant(), VT_BOOL, S_OK, false},
        {"null to I4", Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"error to I4", Variant::error(E_FAIL), VT_I4, S_OK, std::int32_t(E_FAIL)},
        {"text to dispatch", u"x", VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
    };
}

TEST(VariantChangeType, FollowsThePlatformRules)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << hresultText(hr);
        // A failing row has no value to compare; its code was checked above.
        if (SUCCEEDED(c.hr)) {
            EXPECT_TRUE(sameValue(out, c.expected)) << describe(out) << " vs " << describe(c.expected);
        }
    }
}

TEST(VariantChangeType, IgnoresTheProcessLocale)
{
    // setlocale returns a pointer that a later call may overwrite, so the name is copied before
    // the locale changes.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(test::UseDecimalCommaLocale());
    Variant text;
    const Variant real(12.5);
    EXPECT_EQ(VariantChangeType(&text, &real, 0, VT_BSTR), S_OK);
    Variant back;
    EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
    // The locale belongs to the whole process. The checks since the switch are non-fatal, so this
    // line is reached even if one fails, and later tests run in the old locale.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(text.toUtf8(), "12.5");
    EXPECT_EQ(back.dblVal, 12.5);
}

// The values include the smallest positive double (5e-324), the largest one, and some on either
// side of the change to exponent form. Equality is exact, so text that drops a needed digit fails.
TEST(VariantChangeType, RealTextReadsBackExactly)
{
    for (const double x : {1e300, 1.2345678901234568e17, 123456789012345.67, -1.5e-5, 0.1, 5e-324,
                           std::numeric_limits<double>::max(), 1e-5, 99999.99999999999}) {
        SCOPED_TRACE(x);
        const Variant real(x);
        Variant text, back;
        ASSERT_EQ(VariantChangeType(&text, &real, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK) << text.toUtf8();
        EXPECT_EQ(back.dblVal, x) << text.toUtf8();
    }
}

TEST(VariantChangeType, FailureLeavesTheDestinationAlone)
{
    Variant dest(u"kept");
    // 1e12 is far beyond the I4 range, and the destination holds text, so a destination cleared
    // too early would show.
    const Variant big(1e12);
    EXPECT_EQ(VariantChangeType(&dest, &big, 0, VT_I4), DISP_E_OVERFLOW);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(dest.toUtf8(), "kept");

    // The same rule when source and destination are one variant: 300 does not fit UI1, so the I4
    // stays and can still be converted to R8.
    Variant self(300);
    EXPECT_EQ(self.changeType(VT_UI1), DISP_E_OVERFLOW);
    EXPECT_EQ(self.vt, VT_I4);
    EXPECT_EQ(self.changeType(VT_R8), S_OK);
    EXPECT_EQ(self.dblVal, 300.0);
}

TEST(VariantChangeType, ReadsThroughReferences)
{
    std::int32_t i = 7;
    Variant inner(u"2.5");
    Variant out;
    // The variant holds only the address of `i`, which must therefore outlive it.
    const Variant refInt = Variant::byRef(&i);
    EXPECT_EQ(VariantChangeType(&out, &refInt, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 7.0);
    // The cast makes this a reference to a variant rather than to a plain value. The conversion
    // follows it to the text "2.5", which then rounds to 2.
    const Variant refVariant = Variant::byRef(static_cast<VARIANT*>(&inner));
    EXPECT_EQ(VariantChangeType(&out, &refVariant, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 2);
}

TEST(Variant, CopyIsDeepAndClearFrees)
{
    Variant a(u"text");
    Variant b = a;
    // Each variant frees its own string, so a shared pointer would be freed twice. Clearing `a`
    // below must leave the text of `b` intact.
    ASSERT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(b.toUtf8(), "text");
    a.clear();
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(b.toUtf8(), "text");

    // detach gives up the array and adoptArray takes it over, so it has one owner throughout.
    Variant arr = Variant::adoptArray(SafeArray::fromDoubles(std::vector<double>{1, 2}).detach());
    Variant arr2 = arr;
    ASSERT_EQ(arr2.vt, VT_ARRAY | VT_R8);
    EXPECT_NE(arr.parray, arr2.parray);
}

// The decision is made for the whole string: one invalid sequence makes all its bytes
// Windows-1252. The surrogate row therefore gives three characters, one for each byte. Overlong
// and truncated sequences count as invalid too.
TEST(Bstr, DecodesUtf8OrWindows1252)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string wide;
    } rows[] = {
        {"ascii", "abc", u"abc"},
        {"utf-8", "\xC2\xB5s \xE2\x82\xAC", u"\u00B5s \u20AC"},
        {"astral utf-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"1252 micro", "\xB5s", u"\u00B5s"},
        {"1252 euro and quotes", "\x80\x93\x96", u"\u20AC\u201C\u2013"},
        {"overlong utf-8 is 1252", "\xC0\xAF", u"\u00C0\u00AF"},
        {"utf-8 surrogate is 1252", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
        {"truncated utf-8 is 1252", "a\xE2\x82", u"a\u00E2\u201A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bstr b = Bstr::fromBytes(r.bytes);
        EXPECT_EQ(b.view(), r.wide);
        // The length is in UTF-16 units, so the single character of the astral row counts as 2.
        EXPECT_EQ(b.length(), r.wide.size());
    }
}

TEST(Bstr, EncodesBothWays)
{
    const Bstr b(u"\u00B5s \u20AC \U0001F600 \u4E2D");
    EXPECT_EQ(b.toUtf8(), "\xC2\xB5s \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD");
    // Micro and euro have Windows-1252 codes. The last two characters have none and become one
    // question mark each, even the one that takes two UTF-16 units.
    EXPECT_EQ(b.toCp1252(), "\xB5s \x80 ? ?");
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    // A lone surrogate is written as U+FFFD, the bytes EF BF BD. The literal is split because the
    // following b would otherwise be read as another hexadecimal digit.
    EXPECT_EQ(toUtf8(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Bstr().view(), u"");
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // The explicit length keeps the embedded zero; a length found by searching for a terminator
    // would be 1.
    EXPECT_EQ(Bstr(std::u16string_view(u"a\0b", 3)).length(), 3u);
}

// Parsing accepts either letter case, with or without braces, while printing gives upper case in
// braces.
TEST(Guid, ParsesAndPrintsRegistryForm)
{
    const auto g = Guid::parse("{e41965b0-3bdc-4f58-8549-e2ce4045e322}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->toString(), "{E41965B0-3BDC-4F58-8549-E2CE4045E322}");
    EXPECT_EQ(g->data1, 0xE41965B0u);
    EXPECT_EQ(g->data4[7], 0x22);
    EXPECT_EQ(Guid::parse("E41965B0-3BDC-4F58-8549-E2CE4045E322"), g);
    // In order: nothing at all, one digit short, a letter that is not hexadecimal, a plus in place
    // of a dash, and extra characters after a GUID without an opening brace.
    for (const char* bad : {"", "{E41965B0-3BDC-4F58-8549-E2CE4045E32}", "{E41965B0-3BDC-4F58-8549-E2CE4045E32G}",
                            "{E41965B0+3BDC-4F58-8549-E2CE4045E322}", "E41965B0-3BDC-4F58-8549-E2CE4045E322}x"})
        EXPECT_FALSE(Guid::parse(bad)) << bad;
}

TEST(HResult, PlatformValuesAndTexts)
{
    // Failure codes have the top bit set, so they are compared as unsigned values.
    EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_MEMBERNOTFOUND), 0x80020003u);
    EXPECT_EQ(static_cast<std::uint32_t>(REGDB_E_CLASSNOTREG), 0x80040154u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(hresultText(DISP_E_TYPEMISMATCH), "Type mismatch.");
    // A code without a known text is shown by its hexadecimal value.
    EXPECT_EQ(hresultText(makeHResult(0x80001234u)), "Error 0x80001234.");
    EXPECT_TRUE(FAILED(E_FAIL));
    // S_FALSE is not zero but still a success, so a comparison with S_OK cannot replace SUCCEEDED.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

} // namespace
