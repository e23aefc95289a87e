// The control's dispatch interface as containers see it: every DISPID with its name, kind,
// result and argument types, in table order; DISPIDs past 46 only the documented
// extensions; and an event interface without members.
#include "control/KymorisOCXLib.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kym {
namespace {

using K = MemberKind;

// Compares the control's member table entry by entry with a hand-written list of rows. One running
// index walks through the whole table: expectRows moves it over the 46 numbered members first and
// over the extensions next, and afterwards it has to stand exactly at the table's end. An entry
// that was added, dropped or moved therefore shows up, and so does one whose name, kind or types
// changed. Two smaller tests cover the name lookup and the empty event interface.
struct Row {
    DISPID id;
    const char* name;
    K kind;
    VARTYPE result;
    std::vector<VARTYPE> params; // for a put: the index parameters, then the value
};

const std::vector<Row>& table()
{
    // A property that can be read and written takes two rows with the same DISPID, the get before
    // the put. For example, 45 has a get with {VT_BSTR} and a put with {VT_BSTR, VT_I4}, where the
    // last type is the value. VT_EMPTY as the result means that the member returns nothing.
    static const std::vector<Row> rows = {
        {1, "ViewToolbar", K::PropertyGet, VT_BOOL, {}},
        {1, "ViewToolbar", K::PropertyPut, VT_EMPTY, {VT_BOOL}},
        {2, "LastError", K::PropertyGet, VT_I4, {}},
        {2, "LastError", K::PropertyPut, VT_EMPTY, {VT_I4}}, // refused as not supported
        {3, "Connected", K::PropertyGet, VT_BOOL, {}},
        {4, "AcqRunning", K::PropertyGet, VT_BOOL, {}},
        {5, "HZoomRatio", K::PropertyGet, VT_R8, {}},
        {5, "HZoomRatio", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {6, "VZoomRatio", K::PropertyGet, VT_R8, {}},
        {6, "VZoomRatio", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {7, "ScaleLock", K::PropertyGet, VT_BOOL, {}},
        {7, "ScaleLock", K::PropertyPut, VT_EMPTY, {VT_BOOL}},
        {8, "SamplesNum", K::PropertyGet, VT_R8, {}},
        {8, "SamplesNum", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {9, "SamplesTime", K::PropertyGet, VT_R8, {}},
        {9, "SamplesTime", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {10, "TriggerSignal", K::PropertyGet, VT_BSTR, {}},
        {10, "TriggerSignal", K::PropertyPut, VT_EMPTY, {VT_BSTR}},
        {11, "TriggerLevel", K::PropertyGet, VT_R8, {}},
        {11, "TriggerLevel", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {12, "TriggerSlope", K::PropertyGet, VT_I2, {}},
        {12, "TriggerSlope", K::PropertyPut, VT_EMPTY, {VT_I2}},
        {13, "TriggerDelayTime", K::PropertyGet, VT_R8, {}},
        {13, "TriggerDelayTime", K::PropertyPut, VT_EMPTY, {VT_R8}},
        {14, "Graph", K::PropertyGet, VT_DISPATCH, {}},
        {15, "AcquisitionsNum", K::PropertyGet, VT_I4, {}},
        {16, "CurrentAcquisition", K::PropertyGet, VT_BSTR, {}},
        {16, "CurrentAcquisition", K::PropertyPut, VT_EMPTY, {VT_BSTR}},
        {17, "DefinitionsFile", K::PropertyGet, VT_BSTR, {}},
        {18, "OpenDefFile", K::Method, VT_BOOL, {VT_BSTR, VT_I4}},
        {19, "NewAcquisition", K::Method, VT_BOOL, {VT_BSTR}},
        {20, "LoadAcquisition", K::Method, VT_BOOL, {VT_BSTR}},
        {21, "SaveAcquisition", K::Method, VT_BOOL, {VT_BSTR}},
        {22, "PrintGraph", K::Method, VT_EMPTY, {}},
        {23, "HZoomIn", K::Method, VT_EMPTY, {}},
        {24, "HZoomOut", K::Method, VT_EMPTY, {}},
        {25, "VZoomIn", K::Method, VT_EMPTY, {VT_VARIANT}},
        {26, "VZoomOut", K::Method, VT_EMPTY, {VT_VARIANT}},
        {27, "ZoomFit", K::Method, VT_EMPTY, {}},
        {28, "GraphProperties", K::Method, VT_EMPTY, {}},
        {29, "ConnectDev", K::Method, VT_BOOL, {VT_I4, VT_BSTR}},
        {30, "ConnectionSettings", K::Method, VT_EMPTY, {}},
        {31, "AcquisitionProperties", K::Method, VT_EMPTY, {}},
        {32, "StartAcquisition", K::Method, VT_BOOL, {}},
        {33, "ArmTrigger", K::Method, VT_BOOL, {}},
        {34, "AddSignal", K::Method, VT_BOOL, {VT_BSTR}},
        {35, "RemoveSignal", K::Method, VT_BOOL, {VT_BSTR}},
        {36, "CloseAcquisition", K::Method, VT_BOOL, {}},
        {37, "CloseAllAcquisition", K::Method, VT_BOOL, {}},
        {38, "SplitTracks", K::Method, VT_EMPTY, {}},
        {39, "ViewMeasBars", K::Method, VT_EMPTY, {}},
        {40, "ViewAcquisitionPoints", K::Method, VT_EMPTY, {}},
        {41, "ViewGrid", K::Method, VT_EMPTY, {}},
        {42, "UndoLastZoom", K::Method, VT_EMPTY, {}},
        {43, "PrevZoomExists", K::Method, VT_BOOL, {}},
        {44, "AcquisitionName", K::PropertyGet, VT_BSTR, {VT_I4}},
        {45, "AcquisitionUserData", K::PropertyGet, VT_I4, {VT_BSTR}},
        {45, "AcquisitionUserData", K::PropertyPut, VT_EMPTY, {VT_BSTR, VT_I4}},
        {46, "ReloadAcquisition", K::Method, VT_BOOL, {}},
    };
    return rows;
}

// The extensions after the table, as docs/oscilloscope-control.md lists them.
const std::vector<Row>& extensions()
{
    // The numbers jump from 57 to 60, so these rows are compared by position and not by counting
    // DISPIDs. A new extension has to be entered here at the place it has in the member table.
    static const std::vector<Row> rows = {
        {47, "IndicatorState", K::PropertyGet, VT_I4, {}},
        {48, "ExportAcquisition", K::Method, VT_BOOL, {VT_BSTR}},
        {49, "ExportCsv", K::Method, VT_BOOL, {VT_BSTR}},
        {50, "ExportMat", K::Method, VT_BOOL, {VT_BSTR}},
        {51, "ExportPicture", K::Method, VT_BOOL, {VT_BSTR, VT_I4, VT_I4}},
        {52, "StartRepeat", K::Method, VT_BOOL, {}},
        {53, "StopAcquisition", K::Method, VT_BOOL, {}},
        {54, "RepeatCount", K::PropertyGet, VT_I4, {}},
        {55, "Repeating", K::PropertyGet, VT_BOOL, {}},
        {56, "RepeatKeepsCaptures", K::PropertyGet, VT_BOOL, {}},
        {56, "RepeatKeepsCaptures", K::PropertyPut, VT_EMPTY, {VT_BOOL}},
        {57, "ReferenceAcquisition", K::PropertyGet, VT_BSTR, {}},
        {57, "ReferenceAcquisition", K::PropertyPut, VT_EMPTY, {VT_BSTR}},
        {60, "UnsavedAcquisitions", K::PropertyGet, VT_I4, {}},
        {61, "SaveAllAcquisitions", K::Method, VT_BOOL, {}},
        {62, "ConfirmUnsaved", K::Method, VT_BOOL, {}},
        {63, "Connection", K::PropertyGet, VT_BSTR, {}},
        {64, "AcquisitionFile", K::PropertyGet, VT_BSTR, {}},
        {65, "ExportMeasurements", K::Method, VT_BOOL, {VT_BSTR}},
    };
    return rows;
}

// Checks the rows against the table from index at onwards and leaves at behind the last entry it
// looked at, so that the next call goes on from there.
void expectRows(const MemberTable& t, std::size_t& at, const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "DISPID " << r.id << " " << r.name);
        // Guards the access below. An ASSERT leaves only this function, so the caller still goes
        // on to its own checks with at where it stopped.
        ASSERT_LT(at, t.entries.size());
        // The index moves on before the comparisons, so a wrong name or type is reported and the
        // next row still meets the next entry. One surplus entry in the middle shifts all rows
        // after it, and then the first reported DISPID is the one to look at.
        const MemberEntry& e = t.entries[at++];
        EXPECT_EQ(e.dispid, r.id);
        EXPECT_STREQ(e.name, r.name);
        EXPECT_EQ(e.kind, r.kind);
        EXPECT_EQ(e.result, r.result);
        // The sizes must agree before the loop indexes both lists; a difference ends the
        // comparison here.
        ASSERT_EQ(e.params.size(), r.params.size());
        for (std::size_t i = 0; i < r.params.size(); ++i) {
            EXPECT_EQ(e.params[i].vt, r.params[i]) << "parameter " << i;
            // The rows have no column for output parameters, because no member in either list may
            // have one.
            EXPECT_FALSE(e.params[i].out);
        }
    }
}

TEST(DKymorisOCX, EveryMemberOfTheTableInOrderWithItsTypes)
{
    const MemberTable& t = _DKymorisOCX::memberTable();
    EXPECT_EQ(t.iid, Guid::make("{35656D33-8A9E-4B25-B366-8655CF42D61E}"));
    EXPECT_EQ(t.base, nullptr); // straight on IDispatch
    std::size_t at = 0;
    expectRows(t, at, table());
    expectRows(t, at, extensions());
    // Both lists are used up here, so a larger table has an entry that no row describes.
    EXPECT_EQ(at, t.entries.size()) << "a member that is neither in the table nor a documented extension";

    // A set, because the get and the put of a property share one DISPID and would otherwise count
    // twice.
    std::set<DISPID> ids;
    for (const MemberEntry& e : t.entries)
        ids.insert(e.dispid);
    // Independent of the rows above: a DISPID left out of both the control and the expected list
    // would pass the row comparison, but leaves a gap in 1 to 46 here.
    for (DISPID id = 1; id <= 46; ++id)
        EXPECT_TRUE(ids.count(id)) << id;
    // DISPID 0 is the default member in Automation; this interface has none.
    EXPECT_FALSE(t.has(0));
}

TEST(DKymorisOCX, NamesResolveWithoutRegardToCase)
{
    const MemberTable& t = _DKymorisOCX::memberTable();
    // The pointer is checked once before the lookups below use their result directly.
    ASSERT_TRUE(t.findName("acquisitionuserdata"));
    // The name belongs to two entries, a get and a put. Both carry 45, so the check holds
    // whichever of them the lookup returns.
    EXPECT_EQ(t.findName("ACQUISITIONUSERDATA")->dispid, 45);
    // The wide-character overload has to find the same members as the narrow one.
    EXPECT_EQ(t.findName(std::u16string_view(u"OpenDefFile"))->dispid, 18);
    EXPECT_EQ(t.findName("NoSuchMember"), nullptr);
}

TEST(DKymorisOCXEvents, DeclaresNoMembers)
{
    const MemberTable& t = _DKymorisOCXEvents::memberTable();
    // The interface has its own identifier although it is empty, since containers ask for the
    // event interface by it.
    EXPECT_EQ(t.iid, Guid::make("{54DF3D49-2327-41EC-823F-34BDF2B43B43}"));
    EXPECT_TRUE(t.entries.empty());
}

} // namespace
} // namespace kym
