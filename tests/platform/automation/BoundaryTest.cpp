// Nothing a member or a created object throws crosses Invoke or a class factory.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/Automation.h"
#include "platform/registry/ClassRegistry.h"

using namespace kym;

// Methods 1 to 3 each throw a different kind of object in the class below: a bad_alloc, another
// std::exception and something outside that hierarchy. Property 4 expands to a get and a put under
// one id and throws nothing, so it can show that the object still works.
#define ITHROWER_MEMBERS(X)                                      \
    X(METHOD, 1, Allocate, void, (std::int32_t megabytes))       \
    X(METHOD, 2, Fail, void, (BSTR why))                         \
    X(METHOD, 3, ThrowInt, void, ())                             \
    X(PROPERTY, 4, Size, std::int32_t, ())
KYM_DISPATCH_INTERFACE(IThrower, IDispatch, "{6A0E54D0-8C43-4C51-9D49-0C1F3E6E1B01}", ITHROWER_MEMBERS);

namespace {

class Thrower : public DispatchImpl<IThrower> {
public:
    HRESULT Allocate(std::int32_t) override { throw std::bad_alloc(); }
    // The text of the argument becomes what(), so a fault line carrying it proves that the
    // exception's own message was passed on.
    HRESULT Fail(BSTR why) override { throw std::runtime_error(Bstr(why).toUtf8()); }
    // An int has no what(), which leaves the boundary nothing to report but "unknown exception".
    HRESULT ThrowInt() override { throw 42; }
    HRESULT get_Size(std::int32_t* v) override { *v = m_size; return S_OK; }
    HRESULT put_Size(std::int32_t v) override { m_size = v; return S_OK; }

private:
    std::int32_t m_size = 0;
};

// Created by a class factory, it fails in its constructor as it is told.
int g_constructorFault = 0;
// The base is already built when the body throws, so unwinding destroys it, while the destructor
// of Fragile itself does not run. With the fault at 0 construction succeeds.
class Fragile : public Thrower {
public:
    Fragile()
    {
        if (g_constructorFault == 1) throw std::bad_alloc();
        if (g_constructorFault == 2) throw std::length_error("vector");
    }
};

std::vector<std::string> g_faults;
// Joins the two parts into one line: "Invoke Fail" and "disk on fire" become "Invoke Fail: disk on
// fire".
void record(const char* where, const char* what) { g_faults.push_back(std::string(where) + ": " + what); }

// Starts with an empty fault list and installs the hook for one scope. The destructor sets null
// rather than an earlier hook, so guards do not nest, and a test without a guard gets the stderr
// output.
struct HookGuard {
    HookGuard() { g_faults.clear(); setBoundaryFaultHook(&record); }
    ~HookGuard() { setBoundaryFaultHook(nullptr); }
};

} // namespace

TEST(Boundary, ThrowingMembersGiveResultsAndOneFaultLine)
{
    HookGuard hook;
    ComPtr<Thrower> obj = makeObject<Thrower>();
    ASSERT_TRUE(obj);
    struct Case {
        const char* name;
        DISPID id;
        std::vector<Variant> args;
        HRESULT expected;
        const char* line;
    };
    const Case cases[] = {
        {"bad_alloc", 1, {Variant(std::int32_t(1))}, E_OUTOFMEMORY, "Invoke Allocate: out of memory"},
        {"std::exception", 2, {Variant(std::string_view("disk on fire"))}, E_FAIL, "Invoke Fail: disk on fire"},
        {"anything else", 3, {}, E_FAIL, "Invoke ThrowInt: unknown exception"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison below also catches a second line for the same
        // fault.
        g_faults.clear();
        EXPECT_EQ(invoke(obj.get(), c.id, DISPATCH_METHOD, c.args), c.expected) << c.name;
        EXPECT_EQ(g_faults, std::vector<std::string>{c.line}) << c.name;
    }
    // The object goes on working after a fault.
    g_faults.clear();
    EXPECT_EQ(putProperty(obj.get(), 4, Variant(std::int32_t(7))), S_OK);
    Variant size;
    EXPECT_EQ(getProperty(obj.get(), 4, size), S_OK);
    EXPECT_EQ(size.lVal, 7);
    EXPECT_EQ(g_faults.size(), 0u);
}

TEST(Boundary, WithoutAHookFaultsGoToStderr)
{
    ComPtr<Thrower> obj = makeObject<Thrower>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(callMethod(obj.get(), 3), E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kymoris: Invoke ThrowInt failed: unknown exception\n");
}

TEST(Boundary, ClassFactoryTurnsConstructorFaultsIntoResults)
{
    HookGuard hook;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(classFactoryFor<Fragile>(IClassFactory::iid, factory.putVoid()), S_OK);
    const std::pair<int, HRESULT> cases[] = {{1, E_OUTOFMEMORY}, {2, E_FAIL}, {0, S_OK}};
    for (const auto& [fault, expected] : cases) {
        g_constructorFault = fault;
        // A start value that is not null shows that a failing CreateInstance writes null itself.
        IDispatch* created = reinterpret_cast<IDispatch*>(0x1);
        EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, reinterpret_cast<void**>(&created)), expected)
            << fault;
        // A created object comes with a reference that the test has to give back; after a failure
        // there is none.
        if (SUCCEEDED(expected))
            created->Release();
        else
            EXPECT_EQ(created, nullptr) << fault;
    }
    g_constructorFault = 0;
    // The lines follow the order of the cases, and the successful one adds none.
    EXPECT_EQ(g_faults, (std::vector<std::string>{"CreateInstance: out of memory", "CreateInstance: vector"}));
}
