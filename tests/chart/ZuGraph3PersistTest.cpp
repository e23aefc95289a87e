// The chart's persisted state, through the real libZuGraph3.so created by class id: only
// its extent ("_cx", "_cy"), the hosted window's size once it has one; refused streams
// change nothing; no property pages.
#include "chart/ZuGraph3Lib.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/ui/Persist.h"
#include "platform/ui/PropertyPages.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr const char* kChartClsid = "{E41965B0-3BDC-4F58-8549-E2CE4045E322}";

ComPtr<IZuGraphCtl3> newChart()
{
    return createInstance<IZuGraphCtl3>(kChartClsid);
}

// Saving clears the dirty flag unless told otherwise, so a test has to check IsDirty before it
// calls this.
Bytes saved(IUnknown* chart, bool clearDirty = true)
{
    Bytes bytes;
    EXPECT_EQ(saveObjectState(chart, &bytes, clearDirty), S_OK);
    return bytes;
}

NamedValues valuesOf(const Bytes& bytes)
{
    MemoryStream s(bytes);
    NamedValues v;
    EXPECT_EQ(NamedValues::read(s, &v), S_OK);
    // Nothing may follow the record: the values must use up the whole stream.
    EXPECT_EQ(s.remaining(), 0u);
    return v;
}

// Builds the record a chart of this size should write, in the same order, so that results can be
// compared byte for byte.
Bytes extentRecord(std::uint32_t cx, std::uint32_t cy)
{
    NamedValues v;
    v.setUInt32("_cx", cx);
    v.setUInt32("_cy", cy);
    MemoryStream s;
    v.write(s);
    return s.bytes();
}

// Saves the chart to look at its extent, and so also marks it clean.
void expectExtent(IUnknown* chart, int cx, int cy)
{
    const NamedValues v = valuesOf(saved(chart));
    // Stops here if the count is wrong, because the next checks index both values.
    ASSERT_EQ(v.values().size(), 2u);
    EXPECT_EQ(v.values()[0].name, "_cx");
    EXPECT_EQ(v.values()[1].name, "_cy");
    EXPECT_EQ(v.uint32("_cx"), std::uint32_t(cx));
    EXPECT_EQ(v.uint32("_cy"), std::uint32_t(cy));
}

TEST(ZuGraph3Persist, AnswersBothInterfacesAsTheSameObjectAndOffersNoPage)
{
    ComPtr<IZuGraphCtl3> chart = newChart();
    ASSERT_TRUE(chart);
    auto persist = chart.as<IPersistStreamInit>();
    auto pages = chart.as<ISpecifyPropertyPages>();
    ASSERT_TRUE(persist);
    ASSERT_TRUE(pages);
    ASSERT_TRUE(chart.as<IPersist>());
    // COM identity requires the same IUnknown pointer whichever interface the query starts from.
    EXPECT_EQ(persist.as<IUnknown>().get(), chart.as<IUnknown>().get());
    EXPECT_EQ(pages.as<IZuGraphCtl3>().get(), chart.get());

    Guid clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ZuGraphCtl3);
    // The list starts with an entry, so finding it empty proves that GetPages cleared it and did
    // not merely add nothing.
    std::vector<Guid> list{CLSID_ZuGraphCtl3};
    EXPECT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST(ZuGraph3Persist, BeforeAWindowTheDefaultOrTheLoadedExtentIsSaved)
{
    ComPtr<IZuGraphCtl3> chart = newChart();
    auto persist = chart.as<IPersistStreamInit>();
    ASSERT_TRUE(persist);
    EXPECT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    expectExtent(chart.get(), 192, 192);
    std::uint64_t max = 0;
    EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
    // The promised maximum is exactly the size of a real save, not just an upper bound.
    EXPECT_EQ(max, saved(chart.get()).size());

    // 0 and 32767 are the ends of the accepted range; 32768 is refused further down. InitNew then
    // drops the loaded extent and returns to 192 by 192.
    EXPECT_EQ(loadObjectState(chart.get(), extentRecord(0, 32767)), S_OK);
    expectExtent(chart.get(), 0, 32767);
    EXPECT_EQ(persist->InitNew(), S_OK);
    expectExtent(chart.get(), 192, 192);
}

TEST(ZuGraph3Persist, TheHostedWindowsSizeIsSavedAndNothingOfTheChart)
{
    ComPtr<IZuGraphCtl3> chart = newChart();
    std::string error;
    auto hosted = HostedControl::host(chart.get(), 600, 400, &error);
    ASSERT_TRUE(hosted) << error;
    auto persist = chart.as<IPersistStreamInit>();
    EXPECT_EQ(persist->IsDirty(), S_OK); // the window gave it a new extent

    Bytes bytes;
    ASSERT_EQ(hosted->saveState(&bytes), S_OK);
    EXPECT_EQ(bytes, extentRecord(600, 400));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Tracks, user strings and properties stay out of the stream, and do not make it dirty.
    ASSERT_EQ(chart->AddTrack(Bstr(u"Speed").get()), S_OK);
    ASSERT_EQ(chart->AddUserString(Bstr(u"1 ms/div").get(), 35, 12, 0), S_OK);
    ASSERT_EQ(chart->put_BackColor(0x123456), S_OK);
    ASSERT_EQ(chart->put_Grid(0), S_OK);
    // Checked before expectExtent, whose own save would clear the flag and hide a change.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    expectExtent(chart.get(), 600, 400);

    hosted->resize(500, 300);
    // The new size reaches the control through window events, so they have to run before the flag
    // is read.
    hosted->pump(20);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // Saving with false writes the same bytes but keeps the chart dirty, as for a copy that does
    // not count as the real save.
    ASSERT_EQ(hosted->saveState(&bytes, false), S_OK);
    EXPECT_EQ(bytes, extentRecord(500, 300));
    EXPECT_EQ(persist->IsDirty(), S_OK);

    // A loaded extent does not move a window the container placed.
    EXPECT_EQ(hosted->loadState(extentRecord(800, 600)), S_OK);
    // Without a window a load leaves the chart clean. Here it stays dirty, since the window's 500
    // by 300 is not what the stream held.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    expectExtent(chart.get(), 500, 300);

    // The last window's size outlives the window.
    hosted.reset();
    expectExtent(chart.get(), 500, 300);
}

TEST(ZuGraph3Persist, SaveThenLoadGivesANewChartTheSameState)
{
    ComPtr<IZuGraphCtl3> first = newChart();
    // The size differs from the default 192 by 192, so a load that did nothing could not pass.
    auto hosted = HostedControl::host(first.get(), 321, 123);
    ASSERT_TRUE(hosted);
    const Bytes state = saved(first.get());
    hosted.reset();

    ComPtr<IZuGraphCtl3> second = newChart();
    auto persist = second.as<IPersistStreamInit>();
    MemoryStream stream(state);
    ASSERT_EQ(persist->Load(&stream), S_OK);
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(saved(second.get()), state);
    // Comparing with known numbers as well rules out two charts that agree on a wrong state.
    EXPECT_EQ(saved(second.get()), extentRecord(321, 123));
}

// Each stream is refused with its own error, and after each refusal the chart must keep its extent
// and clean flag, and the stream its position.
TEST(ZuGraph3Persist, RefusedStreamsChangeNothing)
{
    Bytes newerFormat = extentRecord(10, 10);
    // Byte 4 of the record holds the major format number; raising it to 2 makes an otherwise valid
    // record too new.
    newerFormat[4] = 2;
    Bytes garbage(64, 0xA5);
    NamedValues onlyCx;
    onlyCx.setUInt32("_cx", 10);
    NamedValues signedCy;
    signedCy.setUInt32("_cx", 10);
    // The bytes would spell an acceptable 10, so only the signed type can cause the refusal.
    signedCy.set("_cy", VT_I4, Bytes{10, 0, 0, 0});
    auto recordOf = [](const NamedValues& v) {
        MemoryStream s;
        v.write(s);
        return s.bytes();
    };
    const Bytes valid = extentRecord(10, 10);
    const struct {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"empty", {}, STG_E_READFAULT},
        {"garbage", garbage, STG_E_INVALIDHEADER},
        {"cut short", Bytes(valid.begin(), valid.end() - 1), STG_E_READFAULT},
        {"newer major format", newerFormat, STG_E_OLDDLL},
        {"no _cy", recordOf(onlyCx), STG_E_DOCFILECORRUPT},
        {"_cy not unsigned", recordOf(signedCy), STG_E_DOCFILECORRUPT},
        {"_cx beyond a window", extentRecord(32768, 10), STG_E_DOCFILECORRUPT},
        {"_cy of 4 Gi", extentRecord(10, 0xFFFFFFFFu), STG_E_DOCFILECORRUPT},
    };
    ComPtr<IZuGraphCtl3> chart = newChart();
    auto persist = chart.as<IPersistStreamInit>();
    // Loads an extent other than the default, so that a refused load which reset the chart would
    // show.
    ASSERT_EQ(loadObjectState(chart.get(), extentRecord(640, 480)), S_OK);
    for (const auto& c : cases) {
        MemoryStream s(c.bytes);
        EXPECT_EQ(persist->Load(&s), c.expected) << c.name;
        // The stream is put back to where it started, so the caller can still read the data in
        // another way.
        EXPECT_EQ(s.position(), 0u) << c.name;
        // Must come before expectExtent, which saves the chart and would clear a flag set by the
        // failed load.
        EXPECT_EQ(persist->IsDirty(), S_FALSE) << c.name;
        expectExtent(chart.get(), 640, 480);
    }
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, true), E_POINTER);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
}

} // namespace
} // namespace kym
