/*
 * Runs one-dimensional automation arrays through both the plain SafeArray functions and the owning
 * wrapper class. The functions borrow the array from the wrapper through get(), and elements pass
 * through pointers to the caller's variables. The lock test alone owns a raw array and must
 * destroy it itself.
 */
#include <gtest/gtest.h>

#include "platform/automation/Automation.h"

using namespace kym;

namespace {

TEST(SafeArray, BoundsAndElements)
{
    // Three elements from -1 have the indexes -1, 0 and 1, so the upper bound is -1 + 3 - 1 = 1.
    SafeArray a(VT_R8, 3, -1);
    ASSERT_TRUE(a);
    std::int32_t lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, &hi), S_OK);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1);
    // Dimensions count from 1, and this array has only one.
    EXPECT_EQ(SafeArrayGetLBound(a.get(), 2, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElemsize(a.get()), 8u);

    const double v = 2.5;
    for (std::int32_t i : {-1, 0, 1}) EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
    for (std::int32_t i : {-2, 2}) EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), DISP_E_BADINDEX);
    double got = 0;
    const std::int32_t last = 1;
    EXPECT_EQ(SafeArrayGetElement(a.get(), &last, &got), S_OK);
    EXPECT_EQ(got, 2.5);

    const SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 2), nullptr);
}

TEST(SafeArray, LockBlocksDestroy)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 4);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(a, &data), S_OK);
    static_cast<std::int32_t*>(data)[3] = 9;
    // The refused destroy leaves the array intact, so the calls below can go on using it.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    // The access held one lock and has given it back, so there is none left to release.
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    std::int32_t nine = 0;
    const std::int32_t idx = 3;
    EXPECT_EQ(SafeArrayGetElement(a, &idx, &nine), S_OK);
    EXPECT_EQ(nine, 9);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, TextAndVariantElementsAreCopies)
{
    SafeArray a(VT_BSTR, 1);
    const std::int32_t i = 0;
    Bstr s(u"one");
    BSTR text = s.get();
    ASSERT_EQ(SafeArrayPutElement(a.get(), &i, &text), S_OK);
    // Frees the first text, so the array can return "one" only from a copy of its own.
    s = Bstr(u"changed");
    text = s.get();
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
    EXPECT_EQ(Bstr::adopt(out).view(), u"one");

    // The wrapper's copy duplicates the elements, so the put into the first array below does not
    // show in it.
    SafeArray copy = a;
    ASSERT_EQ(SafeArrayPutElement(a.get(), &i, &text), S_OK);
    ASSERT_EQ(SafeArrayGetElement(copy.get(), &i, &out), S_OK);
    EXPECT_EQ(Bstr::adopt(out).view(), u"one");

    SafeArray mixed(VT_VARIANT, 3);
    const Variant items[3] = {Variant(1), Variant(u"2.5"), Variant(true)};
    for (std::int32_t k = 0; k < 3; ++k) ASSERT_EQ(SafeArrayPutElement(mixed.get(), &k, &items[k]), S_OK);
    std::vector<double> reals;
    ASSERT_EQ(mixed.toDoubles(reals), S_OK);
    // A true variant is stored as -1 and keeps that value as a real.
    EXPECT_EQ(reals, (std::vector<double>{1, 2.5, -1}));
}

TEST(SafeArray, DoublesRoundTrip)
{
    const std::vector<double> in{0.5, -1e300, 3};
    const SafeArray a = SafeArray::fromDoubles(in);
    EXPECT_EQ(a.elementType(), VT_R8);
    std::vector<double> out;
    ASSERT_EQ(a.toDoubles(out), S_OK);
    EXPECT_EQ(out, in);
    SafeArrayAccess<double> view(a.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view.data()[1], -1e300);
    // The view holds its lock until it goes out of scope, which happens before the array is
    // destroyed.
    EXPECT_EQ(a.get()->cLocks, 1u);
}

} // namespace
