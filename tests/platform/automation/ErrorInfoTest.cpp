// Error information: set by a server, taken once by the client, kept per thread.
#include "platform/automation/ErrorInfo.h"

#include <gtest/gtest.h>

#include <thread>

namespace kym {
namespace {

constexpr Guid kIface = Guid::make("{CC9ACB91-BC12-490C-AF27-CC11C2C278C4}");

TEST(ErrorInfo, TakenOnceOnTheThreadThatSetIt)
{
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(reportError(E_INVALIDARG, kIface, u"Chart", u"Track index 9 is out of range."), E_INVALIDARG);

    // Another thread sees nothing of it.
    std::thread([] {
        IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
        EXPECT_EQ(none, nullptr);
    }).join();

    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    Guid iid;
    EXPECT_EQ(info->GetGUID(&iid), S_OK);
    EXPECT_EQ(iid, kIface);
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(Bstr::adopt(source).view(), u"Chart");
    EXPECT_EQ(takeErrorDescription().get(), nullptr); // GetErrorInfo took it

    reportError(E_FAIL, kIface, u"Chart", u"first");
    reportError(E_FAIL, kIface, u"Chart", u"second");
    EXPECT_EQ(takeErrorDescription().toUtf8(), "second");
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kym
