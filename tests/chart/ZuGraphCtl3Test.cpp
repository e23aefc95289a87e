// The chart's automation interfaces: member order, Invoke by DISPID against the function
// tables, argument checks of the sample members, the collection, and the event source.
#include "chart/ZuGraphCtl3.h"
#include "tests/chart/EventRecorder.h"

#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace kym {
namespace {

using Kind = MemberKind;

// Exercises the control in-process, without a host window. The first test compares the interfaces'
// member tables, flattened to DISPID and kind, with lists written in short form. The others mostly
// use the Control fixture and reach the same object in two ways, through Invoke with a DISPID and
// through direct interface calls, so that a difference between the two shows up. Failures are
// judged by HRESULT and, where the control reports more, by the last error or the error
// description.
std::vector<std::pair<DISPID, Kind>> members(const MemberTable& t)
{
    std::vector<std::pair<DISPID, Kind>> out;
    for (const MemberEntry& e : t.entries)
        out.emplace_back(e.dispid, e.kind);
    return out;
}

// Expands "get/put" members into the table's pairs.
std::vector<std::pair<DISPID, Kind>> expand(std::initializer_list<std::pair<DISPID, char>> rows)
{
    std::vector<std::pair<DISPID, Kind>> out;
    // The getter comes before the putter, as in the table: {1, 'p'} becomes (1, PropertyGet), (1,
    // PropertyPut). Any letter other than 'p' or 'g' counts as a method.
    for (auto [id, k] : rows) {
        if (k == 'p') {
            out.emplace_back(id, Kind::PropertyGet);
            out.emplace_back(id, Kind::PropertyPut);
        } else {
            out.emplace_back(id, k == 'g' ? Kind::PropertyGet : Kind::Method);
        }
    }
    return out;
}

TEST(ZuGraph3Interfaces, FunctionTablesKeepTheDeclaredOrder)
{
    // The vectors are compared in order, so a member that moves within the table fails even if its
    // DISPID is unchanged. Callers through the function table depend on that position. DISPID 6 is
    // not used.
    EXPECT_EQ(members(ITrack3::memberTable()),
              expand({{1, 'p'}, {2, 'p'}, {3, 'p'}, {4, 'p'}, {5, 'p'}, {7, 'p'}, {8, 'p'}, {9, 'm'}, {10, 'm'},
                      {11, 'g'}, {12, 'p'}, {13, 'm'}, {14, 'p'}, {15, 'm'}, {16, 'm'}, {17, 'm'}, {18, 'p'},
                      {19, 'g'}, {20, 'g'}, {21, 'g'}, {22, 'p'}, {23, 'p'}, {24, 'p'}, {25, 'g'}}));
    // 0 and -4 are the standard DISPIDs for the default member and the enumerator; 0x60020000
    // returns the number of tracks.
    EXPECT_EQ(members(ITrackCollection3::memberTable()),
              expand({{0x60020000, 'g'}, {0, 'g'}, {-4, 'g'}, {1, 'm'}, {2, 'm'}, {3, 'm'}}));
    EXPECT_EQ(members(IDescString3::memberTable()), expand({{1, 'p'}, {2, 'p'}, {3, 'p'}, {4, 'p'}, {5, 'p'}}));
    // The numbers have gaps: 15 is absent, and after 61 the next is 70. Existing clients use these
    // numbers, so a gap must not be closed by renumbering.
    EXPECT_EQ(members(IZuGraphCtl3::memberTable()),
              expand({{1, 'p'},  {2, 'p'},  {3, 'g'},  {4, 'p'},  {5, 'p'},  {6, 'p'},  {7, 'm'},  {8, 'p'},
                      {9, 'm'},  {10, 'm'}, {11, 'm'}, {12, 'g'}, {13, 'g'}, {14, 'p'}, {16, 'p'}, {17, 'm'},
                      {18, 'm'}, {19, 'g'}, {20, 'g'}, {21, 'p'}, {22, 'p'}, {23, 'p'}, {24, 'p'}, {25, 'p'},
                      {26, 'p'}, {27, 'm'}, {28, 'p'}, {29, 'p'}, {30, 'p'}, {31, 'p'}, {32, 'p'}, {33, 'm'},
                      {34, 'm'}, {35, 'g'}, {36, 'g'}, {37, 'p'}, {38, 'm'}, {39, 'g'}, {40, 'm'}, {41, 'm'},
                      {42, 'm'}, {43, 'g'}, {44, 'p'}, {45, 'p'}, {46, 'p'}, {47, 'p'}, {48, 'g'}, {49, 'g'},
                      {50, 'p'}, {51, 'm'}, {52, 'm'}, {53, 'm'}, {54, 'g'}, {55, 'm'}, {56, 'm'}, {57, 'p'},
                      {58, 'p'}, {59, 'p'}, {60, 'p'}, {61, 'p'}, {70, 'p'}, {71, 'p'}, {72, 'm'}}));
    // Only the DISPIDs are compared here. They run from 2 to 14 without a gap, and 1 is not an
    // event.
    std::vector<DISPID> events;
    for (const MemberEntry& e : _IZuGraphCtl3Events::memberTable().entries)
        events.push_back(e.dispid);
    EXPECT_EQ(events, (std::vector<DISPID>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

// A fresh control for each test, made directly from its class instead of through the registry, so
// tests can also reach the model behind it.
struct Control : ::testing::Test {
    ComPtr<ZuGraphCtl3> ctl = makeObject<ZuGraphCtl3>();
    // Names the chart's own interface as the one whose IDispatch is used. The pointer is borrowed:
    // no reference is added for the caller.
    IDispatch* disp() { return static_cast<IZuGraphCtl3*>(ctl.get()); }
    // Collection members fail until the window exists, as ControlWithoutWindow shows. A null
    // window is enough to make them work.
    void SetUp() override { ctl->windowCreated(nullptr); }

    ComPtr<ITrack3> addTrack(const char16_t* name)
    {
        // Adds through method 7 and fetches the track back by name through property 12. EXPECT is
        // used because ASSERT needs a function that returns void, so after a failure the helper
        // still carries on.
        EXPECT_EQ(callMethod(disp(), 7, {Variant(name)}), S_OK);
        Variant t;
        EXPECT_EQ(getProperty(disp(), 12, t, {Variant(name)}), S_OK);
        EXPECT_EQ(t.vt, VT_DISPATCH);
        return queryInterface<ITrack3>(t.pdispVal);
    }
};

TEST_F(Control, InvokeAndFunctionTableAgree)
{
    // Written through Invoke and read through the function table, so both routes must reach the
    // same state.
    EXPECT_EQ(putProperty(disp(), 47, Variant(250.0)), S_OK);
    double range = 0;
    EXPECT_EQ(ctl->get_GraphRange(&range), S_OK);
    EXPECT_EQ(range, 250);
    EXPECT_EQ(ctl->put_XScale(2.0f), S_OK);
    Variant v;
    EXPECT_EQ(getProperty(disp(), 16, v), S_OK);
    // The type is checked along with the value, because a client sees it too: property 16 is a
    // double and property 22 a 16-bit integer.
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 12.5);
    EXPECT_EQ(getProperty(disp(), 22, v), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 8);
    EXPECT_EQ(getProperty(disp(), 35, v), S_OK);
    EXPECT_EQ(v.dblVal, 0.0);
    // 15 is the gap in the table, and it must be refused both as a method and as a property.
    EXPECT_EQ(callMethod(disp(), 15), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(getProperty(disp(), 15, v), DISP_E_MEMBERNOTFOUND);
    DISPID id = 0;
    // Member names are found regardless of case, unlike the track names in the next test.
    EXPECT_EQ(getIdOfName(disp(), u"mappixeltotime", id), S_OK);
    EXPECT_EQ(id, 53);
}

TEST_F(Control, TrackLookupAndCollection)
{
    ComPtr<ITrack3> speed = addTrack(u"Speed");
    addTrack(u"Torque");
    Variant v;
    // Property 12 counts from 0, so index 1 is the second track.
    EXPECT_EQ(getProperty(disp(), 12, v, {Variant(int32_t(1))}), S_OK);
    BSTR name = nullptr;
    queryInterface<ITrack3>(v.pdispVal)->get_Name(&name);
    EXPECT_EQ(std::u16string(name), u"Torque");
    // The getter hands the string over to the caller, who has to free it.
    SysFreeString(name);
    // Track names are matched with case, so "speed" does not find "Speed".
    EXPECT_EQ(getProperty(disp(), 12, v, {Variant(u"speed")}), E_FAIL);
    EXPECT_EQ(getProperty(disp(), 12, v, {Variant(int32_t(7))}), E_FAIL);

    ASSERT_EQ(getProperty(disp(), 3, v), S_OK);
    ASSERT_EQ(v.vt, VT_DISPATCH);
    ComPtr<IDispatch> coll(v.pdispVal);
    Variant item;
    EXPECT_EQ(getProperty(coll.get(), 0x60020000, item), S_OK);
    EXPECT_EQ(item.lVal, 2);
    // The collection's default member counts from 1, unlike property 12 of the control, so 0 is an
    // invalid argument and 1 is the first track.
    EXPECT_EQ(getProperty(coll.get(), 0, item, {Variant(int32_t(0))}), E_INVALIDARG);
    EXPECT_EQ(getProperty(coll.get(), 0, item, {Variant(int32_t(1))}), S_OK);
    EXPECT_EQ(queryInterface<ITrack3>(item.pdispVal).get(), speed.get());
    // The enumerator is listed in the table but not implemented, so the answer is E_NOTIMPL and
    // not a missing member.
    EXPECT_EQ(getProperty(coll.get(), -4, item), E_NOTIMPL);
    EXPECT_EQ(callMethod(coll.get(), 2, {Variant(int32_t(0))}), S_OK); // 0-based
    // Only Torque is left after the removal, so index 5 is out of range and the count below stays
    // at 1.
    EXPECT_EQ(callMethod(coll.get(), 2, {Variant(int32_t(5))}), E_FAIL);
    EXPECT_EQ(ctl->model().tracksNo(), 1);

    // The removed track is still a valid object for whoever holds it.
    double scale = 0;
    EXPECT_EQ(speed->get_Scale(&scale), S_OK);
    // Starts as a non-null value so that null afterwards proves the call wrote it: a removed track
    // no longer has an owner.
    IDispatch* owner = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(speed->get_GraphControl(&owner), S_OK);
    EXPECT_EQ(owner, nullptr);

    EXPECT_TRUE(queryInterface<ISupportErrorInfo>(speed.get()));
    EXPECT_TRUE(queryInterface<IConnectionPointContainer>(disp()));
}

TEST(ControlWithoutWindow, CollectionMembersFail)
{
    ComPtr<ZuGraphCtl3> ctl = makeObject<ZuGraphCtl3>();
    IDispatch* d = static_cast<IZuGraphCtl3*>(ctl.get());
    Variant v;
    // windowCreated was not called here, so members that need the collection fail, while property
    // 19 still succeeds and gives 0.
    EXPECT_EQ(getProperty(d, 3, v), E_FAIL);
    EXPECT_EQ(callMethod(d, 11), E_FAIL);
    EXPECT_EQ(callMethod(d, 17), E_FAIL);
    EXPECT_EQ(getProperty(d, 19, v), S_OK);
    EXPECT_EQ(v.lVal, 0);
}

TEST_F(Control, OutArgumentsByDispid)
{
    // -7 is a marker that shows whether the call wrote to the argument. Without a track the call
    // answers S_FALSE, which still counts as success to a caller that only tests for failure.
    double t = -7;
    EXPECT_EQ(callMethod(disp(), 53, {Variant(int32_t(10)), Variant::byRef(&t)}), S_FALSE);
    EXPECT_EQ(t, -7); // untouched without a track
    EXPECT_EQ(callMethod(disp(), 52, {Variant(5.0)}), S_FALSE);

    ComPtr<ITrack3> a = addTrack(u"A");
    a->put_Color(0x0000FFFF);
    int32_t res = -1;
    Variant color;
    EXPECT_EQ(getProperty(disp(), 54, color, {Variant::byRef(&res)}), S_OK);
    EXPECT_EQ(res, 1);
    // The colour comes back with its lowest and third bytes exchanged: 0x0000FFFF was put in and
    // 0x00FFFF00 is read.
    EXPECT_EQ(color.ulVal, 0x00FFFF00u);
    // The same call that gave S_FALSE above succeeds now that there is a track.
    EXPECT_EQ(callMethod(disp(), 53, {Variant(int32_t(10)), Variant::byRef(&t)}), S_OK);
}

TEST_F(Control, SamplesByDispidNeverReadPastTheirArguments)
{
    ComPtr<ITrack3> t = addTrack(u"A");
    // Borrowed from t, which must outlive it.
    IDispatch* td = t.get();
    double v = 3, tm = 7;
    // num 5 with one referenced real each: one sample.
    EXPECT_EQ(callMethod(td, 10, {Variant(int32_t(5)), Variant::byRef(&v), Variant::byRef(&tm)}), S_OK);
    int32_t n = 0;
    t->get_SamplesNum(&n);
    EXPECT_EQ(n, 1);

    // Nine samples are asked for, but the arrays hold three and two. The shorter one decides, so
    // two are added and the total becomes 3.
    Variant data = Variant::adoptArray(SafeArray::fromDoubles(std::vector<double>{1, 2, 3}).detach());
    Variant times = Variant::adoptArray(SafeArray::fromDoubles(std::vector<double>{10, 20}).detach());
    EXPECT_EQ(callMethod(td, 10, {Variant(int32_t(9)), data, times}), S_OK);
    t->get_SamplesNum(&n);
    EXPECT_EQ(n, 3);
    // The sample arguments must be references or arrays; plain doubles are a type mismatch, and
    // leaving them out is a wrong parameter count.
    EXPECT_EQ(callMethod(td, 10, {Variant(int32_t(1)), Variant(1.0), Variant(2.0)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(callMethod(td, 10, {Variant(int32_t(1))}), DISP_E_BADPARAMCOUNT);

    // Three samples are asked for from index 1, but a single referenced double has room for one.
    // The second element is a guard that must stay 0. Index 1 is the first sample from the arrays,
    // value 1 at time 10.
    double out[2] = {0, 0};
    SafeArray into(VT_R8, 1);
    SAFEARRAY* intoPtr = into.get();
    Variant tv;
    tv.vt = VT_BYREF | VT_ARRAY | VT_R8;
    tv.pparray = &intoPtr;
    EXPECT_EQ(callMethod(td, 15, {Variant(int32_t(3)), Variant(int32_t(1)), Variant::byRef(&out[0]), tv}), S_OK);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    std::vector<double> got;
    into.toDoubles(got);
    EXPECT_EQ(got, (std::vector<double>{10}));
}

TEST_F(Control, AddSamplesV)
{
    ComPtr<ITrack3> t = addTrack(u"A");
    // One pair of variants with the expected result. The value is compared only where the call
    // succeeds.
    struct Row {
        const char* name;
        Variant data, time;
        HRESULT hr;
        double value;
    };
    const Row rows[] = {
        {"real", Variant(2.5), Variant(1.9), S_OK, 2.5},
        {"signed 8-bit", Variant(int8_t(-3)), Variant(int32_t(2)), S_OK, -3},
        {"unsigned 16-bit", Variant(uint16_t(65535)), Variant(uint8_t(3)), S_OK, 65535},
        {"float", Variant(0.5f), Variant(uint32_t(4)), S_OK, 0.5},
        {"text value", Variant(u"5"), Variant(int32_t(5)), E_FAIL, 0},
        {"boolean time", Variant(1.0), Variant(true), E_FAIL, 0},
        {"empty", Variant(), Variant(), E_FAIL, 0},
    };
    int32_t expected = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A refused pair must leave the sample count unchanged, which is why expected grows only
        // on success.
        EXPECT_EQ(t->AddSamplesV(r.data, r.time), r.hr);
        if (r.hr == S_OK)
            ++expected;
        int32_t n = 0;
        t->get_SamplesNum(&n);
        // This has to stop the test, since the last sample is read at index n - 1 just below.
        ASSERT_EQ(n, expected);
        if (r.hr == S_OK) {
            double v = 0, tm = 0;
            t->GetSamples(1, n - 1, &v, &tm);
            EXPECT_EQ(v, r.value);
        }
    }

    // Four values and two times give two new samples. Times 1 and 2 lie before those already
    // stored, and the samples are still added.
    SafeArray d = SafeArray::fromDoubles(std::vector<double>{1, 2, 3, 4});
    SafeArray tm = SafeArray::fromDoubles(std::vector<double>{1, 2});
    SafeArray ints(VT_I4, 4);
    Variant dv = Variant::fromArray(d.get()), tv = Variant::fromArray(tm.get()), iv = Variant::fromArray(ints.get());
    EXPECT_EQ(t->AddSamplesV(dv, tv), S_OK); // the shorter array counts
    int32_t n = 0;
    t->get_SamplesNum(&n);
    EXPECT_EQ(n, expected + 2);
    // Only arrays of doubles are taken: integers are not converted as they are for single values.
    // An array paired with a single number is refused too.
    EXPECT_EQ(t->AddSamplesV(iv, tv), E_FAIL);
    EXPECT_EQ(t->AddSamplesV(dv, Variant(1.0)), E_FAIL);
}

TEST_F(Control, GetSamplesV)
{
    ComPtr<ITrack3> t = addTrack(u"A");
    double values[] = {1.75, -2.5, 3}, times[] = {10, 20, 30};
    t->AddSamples(3, values, times);

    double r8 = 0;
    int16_t i2 = 0;
    Variant r8v = Variant::byRef(&r8), i2v = Variant::byRef(&i2);
    // The first argument is the number wanted and the second the start. For single references one
    // sample is written even when the number is 0, here index 1, with the time 20 converted to a
    // 16-bit integer.
    EXPECT_EQ(t->GetSamplesV(0, 1, &r8v, &i2v), S_OK);
    EXPECT_EQ(r8, -2.5);
    EXPECT_EQ(i2, 20);
    uint8_t b = 0;
    float f = 0;
    Variant bv = Variant::byRef(&b), fv = Variant::byRef(&f);
    EXPECT_EQ(t->GetSamplesV(1, 0, &bv, &fv), S_OK);
    EXPECT_EQ(b, 1); // truncated toward zero
    EXPECT_EQ(f, 10.0f);

    BSTR s = nullptr;
    double first = 0;
    Variant sv = Variant::byRef(&s), firstv = Variant::byRef(&first);
    // A string reference is not accepted as a target, so the call fails at the time argument.
    EXPECT_EQ(t->GetSamplesV(1, 2, &firstv, &sv), E_FAIL);
    EXPECT_EQ(first, 3); // the value is written before the time is looked at
    Variant empty;
    // An empty variant is no reference, so there is nowhere to write.
    EXPECT_EQ(t->GetSamplesV(1, 0, &empty, &empty), E_FAIL);

    // Arrays shorter than asked get only what they hold.
    SafeArray d(VT_R8, 2), tm(VT_R8, 1);
    // The variants point at these local pointers, which must stay alive during the calls. The time
    // array holds one element and limits both, so the second value stays 0 although its array has
    // room.
    SAFEARRAY* dp = d.get();
    SAFEARRAY* tp = tm.get();
    Variant dref, tref;
    dref.vt = tref.vt = VT_BYREF | VT_ARRAY | VT_R8;
    dref.pparray = &dp;
    tref.pparray = &tp;
    EXPECT_EQ(t->GetSamplesV(3, 0, &dref, &tref), S_OK);
    std::vector<double> got;
    d.toDoubles(got);
    EXPECT_EQ(got, (std::vector<double>{1.75, 0}));
    SafeArray ints(VT_I4, 3);
    SAFEARRAY* ip = ints.get();
    dref.pparray = &ip;
    // The variant still claims doubles while the array behind it holds integers; the refusal shows
    // that the array's own type is checked.
    EXPECT_EQ(t->GetSamplesV(1, 0, &dref, &tref), E_FAIL);
    dref.vt = tref.vt = VT_EMPTY; // they never owned the arrays
}

TEST_F(Control, UserDataIsCopied)
{
    ComPtr<ITrack3> t = addTrack(u"A");
    // Goes in through Invoke and comes back as a string variant of the same text.
    EXPECT_EQ(putProperty(t.get(), 14, Variant(u"cookie")), S_OK);
    Variant v;
    EXPECT_EQ(getProperty(t.get(), 14, v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"cookie");

    // Through the function table a by-reference value is copied, not the reference.
    int32_t number = 13;
    EXPECT_EQ(t->put_UserData(Variant::byRef(&number)), S_OK);
    number = 99;
    EXPECT_EQ(getProperty(t.get(), 14, v), S_OK);
    // The stored value has lost its by-reference flag, and the later change to 99 does not reach
    // it.
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 13);
    // The table lists a putter for property 18, but a track's owner cannot be changed from
    // outside.
    EXPECT_EQ(putProperty(t.get(), 18, Variant(disp())), E_NOTIMPL);
    IDispatch* owner = nullptr;
    t->get_GraphControl(&owner);
    EXPECT_EQ(owner, disp());
    owner->Release();
}

TEST_F(Control, TimeRefChangeReachesSinks)
{
    EventRecorder sink(disp());
    // The model is changed directly, not through an interface, and the sink still hears of it. The
    // scroll gives one event with 999; autoArrange adds none.
    ctl->model().scroll(ScrollCode::LineUp);
    ctl->model().autoArrange();
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].id, 6);
    ASSERT_EQ(sink.calls[0].args.size(), 1u);
    EXPECT_EQ(sink.calls[0].args[0].lVal, 999);
}

TEST_F(Control, SaveAndLoadByDispid)
{
    // The process id keeps test runs at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("zugraph-" + std::to_string(currentProcessId()) + ".txt");
    const std::string narrow = path.string();
    // Widens byte by byte, which is right only for a path in plain ASCII.
    std::u16string wpath(narrow.begin(), narrow.end());
    ComPtr<ITrack3> t = addTrack(u"A");
    double v = 1, tm = 2;
    t->AddSamples(1, &v, &tm);
    EXPECT_EQ(callMethod(disp(), 42, {Variant(wpath)}), S_OK);
    EXPECT_EQ(getLastError(), 0u);
    EXPECT_EQ(callMethod(disp(), 42, {Variant(u"")}), S_OK);
    // Saving under an empty name still returns S_OK, so only the last error tells the caller that
    // nothing was saved.
    EXPECT_EQ(getLastError(), 0xE0000001u);
    EXPECT_EQ(callMethod(disp(), 41, {Variant(wpath)}), S_OK);
    // A success resets the last error, so the code from the failed save does not linger.
    EXPECT_EQ(getLastError(), 0u);
    // The chart already held the track when the file was loaded, so a count of 1 shows that
    // loading replaces the tracks instead of adding to them.
    EXPECT_EQ(ctl->model().tracksNo(), 1);
    std::filesystem::remove(path);
    // With the file gone, loading reports the failure both in the HRESULT and in the last error,
    // unlike saving.
    EXPECT_EQ(callMethod(disp(), 41, {Variant(wpath)}), E_FAIL);
    EXPECT_EQ(getLastError(), 0xE0000001u);
}

TEST_F(Control, FailuresSayWhy)
{
    auto path = std::filesystem::temp_directory_path() / ("zugraph-why-" + std::to_string(currentProcessId()));
    std::filesystem::create_directories(path);
    // Writes a small file and returns its path as a variant, ready to pass to method 41. Binary
    // mode keeps the CR LF pairs as written.
    auto write = [&](const char* name, const char* text) {
        std::string p = (path / name).string();
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
        return Variant(std::string_view(p));
    };
    Variant v12 = write("v12.txt", "ZU_OSC\t12\t1\r\ntime\t...\r\nA\tV\r\n0\t1\r\n");
    Variant binary = write("data.osd", "ZU_OSC 11 binary");
    // The header announces two tracks, so a data line needs three fields, the time and two values,
    // but this one has two.
    Variant shortLine = write("short.txt", "ZU_OSC\t10\t2\r\ntime\t...\r\nA\tV\r\nB\tV\r\n0\t1\r\n");
    Variant missing(std::string_view((path / "none.txt").string()));
    // The parent directories do not exist, so the file cannot be created.
    Variant unwritable(std::string_view((path / "no" / "such" / "dir.txt").string()));
    // One track, so the out-of-range message below can name the exact count.
    addTrack(u"A");

    // This second control gets no windowCreated call, which gives the "no window yet" failures.
    ComPtr<ZuGraphCtl3> bare = makeObject<ZuGraphCtl3>();
    IDispatch* noWindow = static_cast<IZuGraphCtl3*>(bare.get());
    Variant out;
    struct Row {
        const char* name;
        // Stored as a function so that the call runs inside the loop, after the old error has been
        // cleared, and not while the table is built.
        std::function<HRESULT()> call;
        HRESULT hr;
        const char* reason; // part of the description
    } rows[] = {
        {"no window", [&] { return getProperty(noWindow, 3, out); }, E_FAIL, "no window yet"},
        {"add without window", [&] { return callMethod(noWindow, 7, {Variant(u"A")}); }, E_FAIL, "no window yet"},
        {"remove out of range", [&] { return callMethod(disp(), 18, {Variant(int32_t(5))}); }, E_FAIL,
         "Track index 5 is out of range: the chart holds 1 track(s), counted from 0"},
        {"track by index", [&] { return getProperty(disp(), 12, out, {Variant(int32_t(-1))}); }, E_FAIL, "index -1"},
        {"track by name", [&] { return getProperty(disp(), 12, out, {Variant(u"Speed")}); }, E_FAIL,
         "No track is named \"Speed\""},
        {"version 12", [&] { return callMethod(disp(), 41, {v12}); }, E_FAIL, "version 12 is not supported"},
        {"not a chart file", [&] { return callMethod(disp(), 41, {binary}); }, E_FAIL, "not a chart file"},
        {"short data line", [&] { return callMethod(disp(), 41, {shortLine}); }, E_FAIL,
         "data line 1 of the chart file has fewer than 3 fields"},
        {"missing file", [&] { return callMethod(disp(), 41, {missing}); }, E_FAIL, "cannot open"},
        {"file cannot be created", [&] { return callMethod(disp(), 42, {unwritable}); }, E_FAIL, "cannot create"},
        {"collection item 0", [&] {
             // Holds the collection while its item is asked for.
             Variant c;
             getProperty(disp(), 3, c);
             return getProperty(c.pdispVal, 0, out, {Variant(int32_t(0))});
         }, E_INVALIDARG, "counted from 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the thread's error object, so a reason left by an earlier row cannot satisfy this
        // one.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(r.call(), r.hr);
        std::string why = takeErrorDescription().toUtf8();
        // Only part of the text is required, so the rest of a message may be reworded; on failure
        // the whole text is printed.
        EXPECT_NE(why.find(r.reason), std::string::npos) << why;
    }
    // A success leaves no reason behind.
    EXPECT_EQ(getProperty(disp(), 19, out), S_OK);
    // Null is expected here, not merely an empty text.
    EXPECT_FALSE(takeErrorDescription().get());
    std::filesystem::remove_all(path);
}

} // namespace
} // namespace kym
