/*
 * Calls objects through IDispatch by member id and checks both what their typed C++ methods
 * receive and what comes back in variants. A member list declares each interface; TestObj
 * implements the broadest one, and its member table is checked against the same list. Events leave
 * through the connection point inside TestObj and reach a Sink, which keeps them as text. A global
 * counts the living TestObj instances, and the lifetime test needs it to be zero at its start, so
 * the other tests must let go of the objects they make.
 */
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/Automation.h"

using namespace kym;

// The order here is the order of the function table and of the member table, so moving a row
// changes both. A PROPERTY row makes two entries, a get and a put, so these 11 rows give 13. Id 4
// has a get and a putref but no put, and id 5 is left free; the refused calls depend on both gaps.
#define ITESTOBJ_MEMBERS(X)                                                        \
    X(PROPERTY, 1, Count, std::int32_t, ())                                        \
    X(PROPGET, 2, Name, BSTR, ())                                                  \
    X(PROPERTY, 3, Item, double, (std::int32_t index))                             \
    X(PROPGET, 4, Peer, IDispatch*, ())                                            \
    X(PROPPUTREF, 4, Peer, IDispatch*, ())                                         \
    X(METHOD, 6, Add, double, (double a, std::int16_t b))                          \
    X(METHOD, 7, Split, void, (BSTR text, std::int32_t* length, BSTR* upper))      \
    X(METHOD, 8, Flag, bool, (bool value))                                         \
    X(METHOD, 9, Sum, double, (SAFEARRAY* values))                                 \
    X(METHOD, 10, Describe, BSTR, (VARIANT value))                                 \
    X(METHOD, 11, Fire, void, (std::int32_t code))
KYM_DISPATCH_INTERFACE(ITestObj, IDispatch, "{6A0E54D0-8C43-4C51-9D49-0C1F3E6E1A01}", ITESTOBJ_MEMBERS);

// The interface that TestObj fires and Sink implements; its id 1 is what Fire passes on.
#define ITESTEVENTS_MEMBERS(X) X(METHOD, 1, Changed, void, (std::int32_t code, BSTR text))
KYM_DISPATCH_INTERFACE(ITestEvents, IDispatch, "{6A0E54D0-8C43-4C51-9D49-0C1F3E6E1A02}", ITESTEVENTS_MEMBERS);

// Id 0 is DISPID_VALUE, the default member of an automation object, which a conversion to a plain
// type reads.
#define IVALUED_MEMBERS(X) X(PROPGET, 0, Value, double, ())
KYM_DISPATCH_INTERFACE(IValued, IDispatch, "{6A0E54D0-8C43-4C51-9D49-0C1F3E6E1A03}", IVALUED_MEMBERS);

namespace {

int g_liveObjects = 0;

// Gives each kind of member a small, predictable body, so that a wrong result points at the
// dispatch code and not at the object.
class TestObj : public DispatchImpl<ITestObj>, public ConnectionPointContainerImpl {
public:
    // Sends the IUnknown methods to the dispatch base, so that pointers got through either base
    // count references on the same object.
    KYM_IUNKNOWN_FORWARD(DispatchImpl<ITestObj>)
    TestObj() { ++g_liveObjects; }
    ~TestObj() override { --g_liveObjects; }

    HRESULT get_Count(std::int32_t* v) override { *v = m_count; return S_OK; }
    HRESULT put_Count(std::int32_t v) override { m_count = v; return S_OK; }
    // Each get allocates a new text, because the caller owns and frees what it receives.
    HRESULT get_Name(BSTR* v) override { *v = SysAllocString(u"obj"); return S_OK; }
    HRESULT get_Item(std::int32_t i, double* v) override
    {
        // Valid indexes are 0 to 2. Index 7 gives E_INVALIDARG, which the caller of Invoke sees as
        // the result of the call.
        if (i < 0 || i >= 3) return E_INVALIDARG;
        *v = m_items[i];
        return S_OK;
    }
    HRESULT put_Item(std::int32_t i, double v) override
    {
        if (i < 0 || i >= 3) return E_INVALIDARG;
        m_items[i] = v;
        return S_OK;
    }
    HRESULT get_Peer(IDispatch** v) override { return m_peer.copyTo(v); }
    // The new ComPtr holds a reference of its own, so the peer stays alive even if the caller
    // drops it.
    HRESULT putref_Peer(IDispatch* v) override { m_peer = ComPtr<IDispatch>(v); return S_OK; }
    HRESULT Add(double a, std::int16_t b, double* r) override { *r = a + b; return S_OK; }
    HRESULT Split(BSTR text, std::int32_t* length, BSTR* upper) override
    {
        // A null BSTR stands for empty text. Taking the length from SysStringLen also keeps
        // characters after an embedded null.
        std::u16string u(text ? text : u"", SysStringLen(text));
        // Changes ASCII letters only: 'a' is 97 and becomes 65, 'A'. Other characters pass
        // unchanged.
        for (auto& c : u) if (c >= 'a' && c <= 'z') c = char16_t(c - 32);
        *length = std::int32_t(u.size());
        *upper = Bstr(u).detach();
        return S_OK;
    }
    // Returns the opposite of its argument, so a result that merely echoes the input cannot pass.
    HRESULT Flag(bool v, bool* r) override { *r = !v; return S_OK; }
    HRESULT Sum(SAFEARRAY* values, double* r) override
    {
        std::vector<double> d;
        SafeArray borrowed = SafeArray::adopt(values);
        const HRESULT hr = borrowed.toDoubles(d);
        (void)borrowed.detach();
        *r = 0;
        for (double x : d) *r += x;
        return hr;
    }
    // Takes the variant as it came, so the name shows which type reached the method, even for null
    // or a left-out argument.
    HRESULT Describe(VARIANT v, BSTR* r) override { *r = Bstr::fromBytes(varTypeName(v.vt)).detach(); return S_OK; }
    HRESULT Fire(std::int32_t code) override
    {
        // The 1 is the id of Changed in the event interface, and the arguments stand in call
        // order. What the sinks return does not affect the result of Fire.
        m_events.fire(1, {code, u"event"});
        return S_OK;
    }

    // Tied to this object as its container and to the table of the event interface. It is public
    // so that a test can read the number of sinks.
    ConnectionPoint m_events{*this, ITestEvents::memberTable()};

protected:
    // Adds the one interface that does not come from the dispatch base. The cast comes before the
    // change to void* because the container base lies at another address than the start of the
    // object.
    void* queryInterfaceExtra(const Guid& iid) override
    {
        return iid == IConnectionPointContainer::iid ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }

private:
    std::int32_t m_count = 0;
    double m_items[3] = {};
    ComPtr<IDispatch> m_peer;
};

// Writes each event as "code:text", for example "7:event". The onEvent callback runs while the
// source is still firing, after the event is recorded, so a test can change the connections in the
// middle of a delivery.
struct Sink : DispatchImpl<ITestEvents> {
    std::vector<std::string> calls;
    std::function<void()> onEvent;
    HRESULT Changed(std::int32_t code, BSTR text) override
    {
        calls.push_back(std::to_string(code) + ":" + Bstr(text).toUtf8());
        if (onEvent) onEvent();
        return S_OK;
    }
};

// An object that offers no dispatch interface, so a connection point has no way to call it. It
// lives on the stack, which is why Release only counts and does not delete.
struct Plain final : IUnknown {
    std::uint32_t refs = 1;
    HRESULT QueryInterface(const Guid& iid, void** o) override
    {
        *o = iid == IUnknown::iid ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
};

// The returned pointer takes its own reference before the temporary from makeObject drops its one
// at the end of the expression, so the caller ends up as the only owner.
ComPtr<IDispatch> newObject() { return ComPtr<IDispatch>(makeObject<TestObj>().get()); }

TEST(Dispatch, NamesResolveWithoutCase)
{
    const auto obj = newObject();
    DISPID id = 0;
    EXPECT_EQ(getIdOfName(obj.get(), u"count", id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(getIdOfName(obj.get(), u"SPLIT", id), S_OK);
    EXPECT_EQ(id, 7);
    // The longer name must not match "Count" as a prefix, and the failure must replace the 7 left
    // by the previous lookup.
    EXPECT_EQ(getIdOfName(obj.get(), u"Counts", id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, EveryMemberKindWithCoercion)
{
    const auto obj = newObject();
    Variant r;
    // The text is trimmed and converted to the declared type before put_Count runs, so the get
    // returns a VT_I4 and not the text.
    EXPECT_EQ(putProperty(obj.get(), 1, Variant(u" 5 ")), S_OK);
    EXPECT_EQ(getProperty(obj.get(), 1, r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 5);

    EXPECT_EQ(getProperty(obj.get(), 2, r), S_OK);
    EXPECT_EQ(r.toUtf8(), "obj");

    // The index comes as the text "2" here and as the real 2.0 below; both reach element 2. The
    // value 2.25 is exact in binary, so widening it from float to double leaves it equal.
    EXPECT_EQ(putProperty(obj.get(), 3, Variant(2.25f), {Variant(u"2")}), S_OK);
    EXPECT_EQ(getProperty(obj.get(), 3, r, {2.0}), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 2.25);
    EXPECT_EQ(getProperty(obj.get(), 3, r, {7}), E_INVALIDARG);

    const auto peer = newObject();
    EXPECT_EQ(putPropertyRef(obj.get(), 4, Variant(peer.get())), S_OK);
    EXPECT_EQ(getProperty(obj.get(), 4, r), S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, peer.get());

    // The text "2" becomes the 16-bit argument b, so the sum is 1.5 + 2 = 3.5.
    EXPECT_EQ(callMethod(obj.get(), 6, {1.5, u"2"}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 3.5);

    // The number 0 converts to false, and Flag turns that into true.
    EXPECT_EQ(callMethod(obj.get(), 8, {0}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);

    // The detached array passes to the variant, which then owns it. Its elements add up to 1 + 2 +
    // 3.5 = 6.5.
    Variant arr = Variant::adoptArray(SafeArray::fromDoubles(std::vector<double>{1, 2, 3.5}).detach());
    EXPECT_EQ(callMethod(obj.get(), 9, {arr}, &r), S_OK);
    EXPECT_EQ(r.dblVal, 6.5);

    // A VARIANT parameter is not coerced, so null arrives as null. A left-out argument is an error
    // variant and is let through here, while a typed parameter refuses it.
    EXPECT_EQ(callMethod(obj.get(), 10, {Variant::null()}, &r), S_OK);
    EXPECT_EQ(r.toUtf8(), "VT_NULL");
    EXPECT_EQ(callMethod(obj.get(), 10, {Variant::missing()}, &r), S_OK);
    EXPECT_EQ(r.toUtf8(), "VT_ERROR");
}

TEST(Dispatch, OutArgumentsByReference)
{
    const auto obj = newObject();
    std::int32_t length = -1;
    BSTR upper = SysAllocString(u"old"); // an in/out text is freed before being replaced
    Variant anyOut;
    const Variant args[] = {Variant(u"abc"), Variant::byRef(&length), Variant::byRef(&upper)};
    EXPECT_EQ(invoke(obj.get(), 7, DISPATCH_METHOD, args), S_OK);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bstr::adopt(upper).view(), u"ABC");

    // The type of the caller's variable decides the conversion on the way out: the length 5 is
    // stored as the real 5.0, while a VARIANT takes the text in its own type.
    double lengthAsReal = 0;
    const Variant converted[] = {Variant(u"hello"), Variant::byRef(&lengthAsReal), Variant::byRef(static_cast<VARIANT*>(&anyOut))};
    EXPECT_EQ(invoke(obj.get(), 7, DISPATCH_METHOD, converted), S_OK);
    EXPECT_EQ(lengthAsReal, 5.0);
    EXPECT_EQ(anyOut.vt, VT_BSTR);
    EXPECT_EQ(anyOut.toUtf8(), "HELLO");
}

TEST(Dispatch, RefusesBadCalls)
{
    struct Row {
        const char* name;
        DISPID id;
        std::uint16_t flags;
        std::vector<Variant> args;
        HRESULT hr;
        // The 99 is a marker that is no argument position in these calls. Rows that leave it
        // expect the failure not to touch the argument index.
        std::uint32_t argErr = 99;
    };
    // The index counts from 0 in call order. In the 16-bit row 1.0 is fine, but 70000 exceeds
    // 32767, so the index is 1. Failures of the member lookup or of the argument count blame no
    // single argument and leave the marker in place.
    const std::vector<Row> rows = {
        {"DISPID that does not exist", 5, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"DISPID beyond the table", 12345, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"put on a read-only property", 2, DISPATCH_PROPERTYPUT, {Variant(u"x")}, DISP_E_MEMBERNOTFOUND},
        {"property called as a method", 1, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"put where only putref exists", 4, DISPATCH_PROPERTYPUT, {Variant()}, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 6, DISPATCH_METHOD, {1.0}, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 6, DISPATCH_METHOD, {1.0, 2, 3}, DISP_E_BADPARAMCOUNT},
        {"index left out of a get", 3, DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT},
        {"text that is no number", 6, DISPATCH_METHOD, {u"abc", 1}, DISP_E_TYPEMISMATCH, 0},
        {"out of the 16-bit range", 6, DISPATCH_METHOD, {1.0, 70000}, DISP_E_OVERFLOW, 1},
        {"omitted required argument", 6, DISPATCH_METHOD, {1.0, Variant::missing()}, DISP_E_PARAMNOTOPTIONAL, 1},
        {"number where an array is due", 9, DISPATCH_METHOD, {5}, DISP_E_TYPEMISMATCH, 0},
        {"text where an object is due", 4, DISPATCH_PROPERTYPUTREF, {u"x"}, DISP_E_TYPEMISMATCH, 0},
    };
    const auto obj = newObject();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint32_t argErr = 99;
        Variant r;
        EXPECT_EQ(invoke(obj.get(), row.id, row.flags, row.args, &r, &argErr), row.hr);
        EXPECT_EQ(argErr, row.argErr);
    }

    // The parameter block is built by hand to give the single argument a name. The detached
    // variant has no destructor, which is harmless for a real because it owns no memory.
    VARIANT arg = Variant(1.0).detach();
    DISPID named = 3;
    DISPPARAMS dp{&arg, &named, 1, 1};
    EXPECT_EQ(obj->Invoke(6, GUID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
}

// The Itanium ABI stores a pointer to a virtual member as 1 + its offset in the function table.
template <class F>
std::ptrdiff_t slot(F f)
{
    // Such a pointer takes two words, the table offset and an adjustment of the object address. No
    // cast gives the number, so the bytes are copied. With 8-byte pointers a first word of 25
    // means offset 24 and slot 3.
    std::ptrdiff_t raw[2];
    static_assert(sizeof(f) == sizeof(raw));
    std::memcpy(raw, &f, sizeof raw);
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

TEST(MemberTable, FunctionTableKeepsTheDeclaredOrder)
{
    // Starts at the last method of IDispatch, so the check also covers that the first declared
    // member follows it directly.
    const std::ptrdiff_t slots[] = {
        slot(&IDispatch::Invoke),  slot(&ITestObj::get_Count),    slot(&ITestObj::put_Count),
        slot(&ITestObj::get_Name), slot(&ITestObj::get_Item),     slot(&ITestObj::put_Item),
        slot(&ITestObj::get_Peer), slot(&ITestObj::putref_Peer),  slot(&ITestObj::Add),
        slot(&ITestObj::Split),    slot(&ITestObj::Flag),         slot(&ITestObj::Sum),
        slot(&ITestObj::Describe), slot(&ITestObj::Fire),
    };
    for (std::size_t i = 1; i < std::size(slots); ++i) EXPECT_EQ(slots[i], slots[i - 1] + 1) << i;

    const MemberTable& t = ITestObj::memberTable();
    ASSERT_EQ(t.entries.size(), 13u);
    EXPECT_STREQ(t.interfaceName, "ITestObj");
    EXPECT_EQ(t.entries[0].kind, MemberKind::PropertyGet);
    EXPECT_EQ(t.entries[1].kind, MemberKind::PropertyPut);
    // Entry 6 follows from the list: Count takes 0 and 1, Name 2, Item 3 and 4, and the get of
    // Peer 5.
    EXPECT_EQ(t.entries[6].kind, MemberKind::PropertyPutRef);
    const MemberEntry* split = t.findName("split");
    ASSERT_TRUE(split);
    // A void method has the result type VT_EMPTY. A pointer parameter is listed with the type it
    // points to and marked as out, so the std::int32_t* appears as VT_I4.
    EXPECT_EQ(split->result, VT_EMPTY);
    ASSERT_EQ(split->params.size(), 3u);
    EXPECT_EQ(split->params[0].vt, VT_BSTR);
    EXPECT_FALSE(split->params[0].out);
    EXPECT_EQ(split->params[1].vt, VT_I4);
    EXPECT_TRUE(split->params[1].out);
    EXPECT_TRUE(split->params[2].out);
    const MemberEntry* item = t.find(3, MemberKind::PropertyPut);
    ASSERT_TRUE(item);
    // A put has the new value as its last parameter, after the index.
    ASSERT_EQ(item->params.size(), 2u);
    EXPECT_EQ(item->params[1].vt, VT_R8);
    EXPECT_EQ(t.find(6, MemberKind::Method)->result, VT_R8);
}

// The value 2.5 shows the rounding as well: as an integer it becomes 2, the even neighbour.
struct Valued : DispatchImpl<IValued> {
    HRESULT get_Value(double* v) override { *v = 2.5; return S_OK; }
};

TEST(VariantChangeType, ObjectsConvertThroughTheirValueProperty)
{
    const Variant valued(static_cast<IDispatch*>(makeObject<Valued>().get()));
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &valued, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 2);
    EXPECT_EQ(VariantChangeType(&out, &valued, 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.toUtf8(), "2.5");
    // The flag forbids reading the default property, and without that an object has no number to
    // give.
    EXPECT_EQ(VariantChangeType(&out, &valued, VARIANT_NOVALUEPROP, VT_R8), DISP_E_TYPEMISMATCH);
    // TestObj has no member 0, so a conversion to a number fails, while a change to another
    // interface type needs no value and works.
    const Variant plain(newObject().get());
    EXPECT_EQ(VariantChangeType(&out, &plain, 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &plain, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.vt, VT_UNKNOWN);
    const Variant null = Variant::null();
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
}

TEST(DispatchImpl, IdentityAndLifetime)
{
    // The counts below are absolute, so an object leaked by an earlier test would spoil them.
    ASSERT_EQ(g_liveObjects, 0);
    {
        auto obj = makeObject<TestObj>();
        EXPECT_EQ(g_liveObjects, 1);
        for (const Guid& iid : {IUnknown::iid, IDispatch::iid, ITestObj::iid, IConnectionPointContainer::iid}) {
            ComPtr<IUnknown> p;
            EXPECT_EQ(obj->QueryInterface(iid, p.putVoid()), S_OK) << iid.toString();
        }
        ComPtr<IUnknown> none;
        EXPECT_EQ(obj->QueryInterface(ITestEvents::iid, none.putVoid()), E_NOINTERFACE);
        EXPECT_FALSE(none);

        ComPtr<IConnectionPoint> cp;
        ASSERT_EQ(obj.as<IConnectionPointContainer>()->FindConnectionPoint(ITestEvents::iid, cp.put()), S_OK);
        // From here the connection point holds the only reference to the object; leaving the block
        // releases it and brings the count to zero.
        obj = nullptr;
        EXPECT_EQ(g_liveObjects, 1) << "a connection point keeps its object alive";
    }
    EXPECT_EQ(g_liveObjects, 0);
}

TEST(ConnectionPoint, FiresToEverySinkInTurn)
{
    const auto obj = makeObject<TestObj>();
    const auto cpc = obj.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->GetConnectionPoint(0, cp.put()), S_OK);
    ComPtr<IConnectionPoint> past;
    // Past the last index the answer is S_FALSE, which SUCCEEDED accepts, so a caller must compare
    // the code itself to find the end.
    EXPECT_EQ(cpc->GetConnectionPoint(1, past.put()), S_FALSE);
    const MemberTable* events = nullptr;
    ASSERT_EQ(cp->GetConnectionTable(&events), S_OK);
    EXPECT_EQ(events, &ITestEvents::memberTable());

    auto first = makeObject<Sink>();
    auto second = makeObject<Sink>();
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(cp->Advise(static_cast<ITestEvents*>(first.get()), &c1), S_OK);
    ASSERT_EQ(cp->Advise(static_cast<ITestEvents*>(second.get()), &c2), S_OK);
    EXPECT_NE(c1, c2);

    std::vector<std::string> order;
    // The first sink disconnects the second during delivery. The source must therefore check that
    // a sink is still connected just before it calls it, and the second must receive nothing.
    first->onEvent = [&] { order.push_back("first"); cp->Unadvise(c2); };
    second->onEvent = [&] { order.push_back("second"); };
    EXPECT_EQ(callMethod(obj.get(), 11, {7}), S_OK);
    EXPECT_EQ(first->calls, std::vector<std::string>{"7:event"});
    EXPECT_TRUE(second->calls.empty()) << "unadvised while the event ran";
    EXPECT_EQ(order, std::vector<std::string>{"first"});

    // The second connection ended inside the callback, so its cookie is no longer known.
    EXPECT_EQ(cp->Unadvise(c2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(c1), S_OK);
    EXPECT_EQ(obj->m_events.sinkCount(), 0u);

    Plain plain;
    std::uint32_t c3 = 0;
    EXPECT_EQ(cp->Advise(&plain, &c3), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(plain.refs, 1u);
}

} // namespace
