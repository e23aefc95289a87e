/*
 * Checks an acquisition while it lives in memory: the set-up, the channel buffers built from it,
 * the signal list with one view per added signal, the chart view and the link to the definitions.
 * The set-up is plain data that takes effect on the buffers only through RebuildChannels, so the
 * tests edit it first and rebuild after. Signals come from a FakeOwner that the record points
 * into, and a signal has to be added before its view can be set. Whether views are handed out
 * depends on the loading flag, which a new record starts with.
 */
#include "acq/AcqData.h"

#include "tests/harness/AcqTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>

namespace kym {
namespace {

using test::FakeOwner;
using test::MakeSignal;

TEST(OscSetup, DefaultsResetAndSamplePeriod) {
    OscSetup s;
    // The period is (rate + 1) times minSampleTime, so the default rate of 0 gives one 2500-unit
    // step. 2500 units are 0.25 ms, which makes a unit 0.1 µs.
    EXPECT_EQ(s.SamplePeriodUnits(), 2500u);
    EXPECT_DOUBLE_EQ(s.SamplePeriodMs(), 0.25);

    s.rate = 65535;
    EXPECT_EQ(s.SamplePeriodUnits(), 65536ull * 2500);
    s.minSampleTime = 0xFFFFFFFF; // the product no longer fits 32 bits
    EXPECT_EQ(s.SamplePeriodUnits(), 65536ull * 0xFFFFFFFFull);

    s.samples = 17;
    s.trgSlope = 2;
    s.chType[2] = kTypeFloat;
    s.chAddrM[0] = 0x1000;
    // 0 counts as a change here, because an unset address is 0xFFFFFFFF and not 0.
    s.chAddrD[3] = 0;
    s.gain[1] = 3.5;
    s.trgStartIdx = 4;
    s.Reset();
    // The whole-struct comparison catches a field that Reset forgets. The literal values after it
    // pin the defaults themselves, which a comparison with another default-built set-up cannot do.
    EXPECT_EQ(s, OscSetup{});
    for (int i = 0; i < kOscChannels; ++i) {
        EXPECT_EQ(s.chType[i], 0x7FFFFFFF);
        EXPECT_EQ(s.chAddrM[i], 0xFFFFFFFFu);
        EXPECT_EQ(s.chAddrD[i], 0xFFFFFFFFu);
        EXPECT_EQ(s.gain[i], 1.0);
    }
    EXPECT_EQ(s.samples, 8192);
    EXPECT_EQ(s.dimBufferMax, 8192);
    EXPECT_EQ(s.trgSlope, 1);
    EXPECT_EQ(s.trgStartIdx, 0x7FFFFFFF);
    EXPECT_EQ(s.trgEndIdx, 0x7FFFFFFF);
}

TEST(AcquisitionRecord, CreationTakesTheDefinitionsFileName) {
    struct Row {
        const char* path;
        const char* defsName;
    };
    // Both kinds of slash end a folder part whatever the platform, and the name keeps its case. An
    // empty path gives an empty name.
    for (const Row& r : {Row{"C:\\targets\\drive.osc", "drive.osc"}, Row{"/home/u/defs/Drive.OSC", "Drive.OSC"},
                         Row{"plain.osc", "plain.osc"}, Row{"", ""}}) {
        AcquisitionRecord acq(r.path);
        EXPECT_EQ(acq.DefinitionsName(), r.defsName) << r.path;
        EXPECT_TRUE(acq.IsLoading());
        EXPECT_TRUE(acq.SameDefinitions());
        EXPECT_EQ(acq.ChannelCount(), 0);
        EXPECT_FALSE(acq.View().valid);
    }
}

TEST(AcquisitionRecord, ChannelCountFollowsTheSetUp) {
    struct Row {
        uint16_t numCh;
        int buffers;
    };
    // The count is numCh held to at most 4, and 0 stands for 4 as well: 3 gives 3 buffers, while
    // 0, 5 and 65535 give 4.
    for (const Row& r : {Row{0, 4}, Row{1, 1}, Row{2, 2}, Row{3, 3}, Row{4, 4}, Row{5, 4}, Row{65535, 4}}) {
        AcquisitionRecord acq("d.osc");
        acq.Setup().numCh = r.numCh;
        acq.RebuildChannels();
        EXPECT_EQ(acq.ChannelCount(), r.buffers) << "numCh " << r.numCh;
    }
}

TEST(AcquisitionRecord, RebuildCopiesChannelFieldsAndZeroesSamples) {
    AcquisitionRecord acq("d.osc");
    OscSetup& s = acq.Setup();
    s.numCh = 2;
    s.samples = 100;
    s.scope[1] = 7;
    s.chDim[1] = 4;
    s.chType[1] = kTypeFloat;
    s.chAddrM[1] = 0x8000;
    s.chAddrD[1] = 0x9000;
    s.bitPos[1] = 3;
    s.gain[1] = 2.5;
    s.offset[1] = -1.0;
    acq.RebuildChannels();
    // Leaves a mark in the old buffer, so that the comparison with ten zeros below proves the
    // rebuild cleared the samples as well as resizing them.
    acq.Channel(0)->samples[5] = 42;

    s.samples = 10; // takes effect only at the next rebuild
    EXPECT_EQ(acq.Channel(0)->samples.size(), 100u);
    acq.RebuildChannels();
    // Fetched after the second rebuild, since a pointer taken before a rebuild need not outlive
    // it.
    const ChannelBuffer* ch = acq.Channel(1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->scopeParam, 7);
    EXPECT_EQ(ch->dataSize, 4);
    EXPECT_EQ(ch->dataType, kTypeFloat);
    EXPECT_EQ(ch->memAddress, 0x8000u);
    EXPECT_EQ(ch->dataAddress, 0x9000u);
    EXPECT_EQ(ch->bitPos, 3);
    EXPECT_EQ(ch->scale, 2.5);
    EXPECT_EQ(ch->offset, -1.0);
    EXPECT_EQ(acq.Channel(0)->samples, std::vector<uint32_t>(10, 0u));
    // An index outside the built channels, negative ones included, gives null, so callers have to
    // test the pointer.
    EXPECT_EQ(acq.Channel(2), nullptr);
    EXPECT_EQ(acq.Channel(-1), nullptr);
}

TEST(AcquisitionRecord, SignalListKeepsNamesUnique) {
    // Declared before the record, so destroyed after it: the record keeps the very pointers that
    // defs hands out.
    FakeOwner defs;
    const SIGN_REC* speed = defs.Add(MakeSignal("Speed", 1));
    const SIGN_REC* torque = defs.Add(MakeSignal("Torque", 2));
    AcquisitionRecord acq("d.osc");
    acq.SetManager(&defs);

    EXPECT_FALSE(acq.AddSignal(nullptr));
    EXPECT_TRUE(acq.AddSignal(speed));
    EXPECT_FALSE(acq.AddSignal(speed));
    EXPECT_TRUE(acq.AddSignal(torque));

    // An owned copy of a name already present is not taken.
    auto copy = std::make_unique<SIGN_REC>(MakeSignal("Speed", 9));
    EXPECT_FALSE(acq.AddOwnedSignal(std::move(copy)));
    ASSERT_EQ(acq.SignalCount(), 2);
    EXPECT_EQ(acq.Signal(0), speed);
    EXPECT_EQ(acq.Signal(1), torque);
    EXPECT_EQ(acq.Signal(2), nullptr);
    EXPECT_EQ(acq.SignalViews().size(), 2u);

    auto owned = std::make_unique<SIGN_REC>(MakeSignal("Current", 3));
    // The raw pointer is kept because the unique_ptr is empty after the move, while the record
    // lives on inside the acquisition.
    const SIGN_REC* ownedPtr = owned.get();
    EXPECT_TRUE(acq.AddOwnedSignal(std::move(owned)));
    EXPECT_TRUE(acq.IsOwnedSignal(ownedPtr));
    EXPECT_EQ(ownedPtr->ownedCopy, 1);
    EXPECT_FALSE(acq.IsOwnedSignal(speed));
    EXPECT_TRUE(acq.HasSignal(ownedPtr));

    // Identity, not name: an equal record elsewhere is not "in" the acquisition.
    SIGN_REC lookalike = *speed;
    EXPECT_FALSE(acq.HasSignal(&lookalike));
}

TEST(AcquisitionRecord, RemoveSignal) {
    FakeOwner defs;
    const SIGN_REC* speed = defs.Add(MakeSignal("Speed", 1));
    const SIGN_REC* torque = defs.Add(MakeSignal("Torque", 2));
    AcquisitionRecord acq("d.osc");
    EXPECT_FALSE(acq.RemoveSignal("Speed")); // empty list
    acq.AddSignal(speed);
    acq.AddSignal(torque);

    // Names are matched with their case, and a failed removal leaves both the signals and their
    // views as they were.
    EXPECT_FALSE(acq.RemoveSignal("speed"));
    EXPECT_EQ(acq.SignalCount(), 2);
    EXPECT_EQ(acq.SignalViews().size(), 2u);

    EXPECT_TRUE(acq.RemoveSignal("Speed"));
    ASSERT_EQ(acq.SignalCount(), 1);
    EXPECT_EQ(acq.Signal(0), torque);
    // Removing a signal drops its view too, so the view of Torque moves up to index 0 along with
    // its signal.
    ASSERT_EQ(acq.SignalViews().size(), 1u);
    EXPECT_EQ(acq.SignalViews()[0].Name(), "Torque");
}

TEST(AcquisitionRecord, ClearedSignalAddedBackGetsASecondViewAndLookupsUseTheFirst) {
    FakeOwner defs;
    const SIGN_REC* speed = defs.Add(MakeSignal("Speed", 1));
    AcquisitionRecord acq("d.osc");
    acq.AddSignal(speed);
    SignalView first;
    first.color = 0x0000FF;
    EXPECT_TRUE(acq.SetSignalView("Speed", first));

    // Unlike RemoveSignal, this empties the signal list but leaves the views, so adding Speed
    // again appends a second view under the same name.
    acq.ClearSignals();
    EXPECT_EQ(acq.SignalCount(), 0);
    EXPECT_TRUE(acq.AddSignal(speed));
    ASSERT_EQ(acq.SignalViews().size(), 2u);
    EXPECT_EQ(acq.SignalViews()[1].Name(), "Speed");
    EXPECT_FALSE(acq.SignalViews()[1].valid);

    SignalView second;
    second.color = 0x00FF00;
    EXPECT_TRUE(acq.SetSignalView("Speed", second));
    EXPECT_EQ(acq.SignalViews()[0].color, 0x00FF00u);
    EXPECT_TRUE(acq.SignalViews()[0].valid);
    EXPECT_EQ(acq.SignalViews()[1].color, 0u);
    EXPECT_FALSE(acq.SetSignalView("Torque", second));
}

// A track's name comes back from the chart's wide text as UTF-8; a signal the definitions
// name in Windows-1252 ("é" as 0xE9) still has its view found by those characters, and the
// view keeps the name's own bytes.
TEST(AcquisitionRecord, SignalViewsAreFoundByTheirNamesCharacters) {
    // The literals are split after \xE9 because a hex escape takes in every hex digit that
    // follows, and the "e" of "elle" is one.
    const char* names[] = {"Speed", "Couple mesur\xC3\xA9", "Vitesse r\xE9" "elle", "A\xE9", "A\xC3\xA9"};
    struct Row {
        const char* label;
        const char* lookup;
        // A view with exactly the bytes asked for wins over one that only has the same characters.
        // The last two names both read "Aé", yet each encoding finds its own entry, 4 or 3, rather
        // than the first of the two.
        int expected; // index of the view found, -1 for none
    } rows[] = {
        {"ASCII", "Speed", 0},
        {"ASCII keeps its case", "speed", -1},
        {"UTF-8", "Couple mesur\xC3\xA9", 1},
        {"UTF-8 name asked in Windows-1252", "Couple mesur\xE9", 1},
        {"Windows-1252", "Vitesse r\xE9" "elle", 2},
        {"Windows-1252 back from the chart", "Vitesse r\xC3\xA9" "elle", 2},
        {"another accent", "Vitesse r\xC3\xA8" "elle", -1},
        {"same bytes first (UTF-8)", "A\xC3\xA9", 4},
        {"same bytes first (Windows-1252)", "A\xE9", 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        FakeOwner defs;
        AcquisitionRecord acq("d.osc");
        for (const char* name : names) ASSERT_TRUE(acq.AddSignal(defs.Add(MakeSignal(name, 1))));
        SignalView view;
        view.color = 0x00ABCDEF;
        EXPECT_EQ(acq.SetSignalView(r.lookup, view), r.expected >= 0);
        for (int i = 0; i < int(std::size(names)); ++i) {
            const SignalView& v = acq.SignalViews()[std::size_t(i)];
            EXPECT_EQ(v.valid, i == r.expected) << names[i];
            EXPECT_EQ(v.Name(), names[i]) << "the key keeps its bytes";
        }
        // GetSignalView refuses while the record is loading, so the flag is cleared by hand in
        // place of a real load.
        acq.SetLoading(false);
        SignalView out;
        EXPECT_EQ(acq.GetSignalView(r.lookup, &out), r.expected >= 0);
        if (r.expected >= 0) {
            EXPECT_EQ(out.color, 0x00ABCDEFu);
        }
    }
}

TEST(AcquisitionRecord, ViewsAreHandedOutOnlyAfterALoad) {
    FakeOwner defs;
    AcquisitionRecord acq("d.osc");
    acq.AddSignal(defs.Add(MakeSignal("Speed", 1)));
    SignalView sv;
    sv.show = 1;
    acq.SetSignalView("Speed", sv);
    SignalView out;
    EXPECT_FALSE(acq.GetSignalView("Speed", &out)) << "still loading";

    AcqViewState state;
    state.startIndex = 12;
    state.timeDiv = 0.5;
    EXPECT_FALSE(acq.StoreView(&state));
    EXPECT_FALSE(acq.ExchangeView(nullptr));
    // Never stored: the caller's block is taken.
    EXPECT_TRUE(acq.ExchangeView(&state));
    EXPECT_TRUE(acq.View().valid);
    EXPECT_EQ(acq.View().startIndex, 12);
    AcqViewState other;
    other.startIndex = 99;
    // While the record is loading, the caller's block is copied in, even over one taken before.
    // After a successful load the same call fills the caller's block instead.
    EXPECT_TRUE(acq.ExchangeView(&other)); // still loading: taken again
    EXPECT_EQ(acq.View().startIndex, 99);
    EXPECT_EQ(other.startIndex, 99);
}

TEST(AcquisitionRecord, DefinitionsNameMatchIgnoresCase) {
    struct Row {
        const char* path;
        bool same;
    };
    for (const Row& r : {Row{"/x/DRIVE.OSC", true}, Row{"C:\\y\\drive.osc", true}, Row{"drive2.osc", false},
                         Row{"", false}}) {
        AcquisitionRecord acq("/defs/drive.osc");
        // Only the file name counts, so other folders and another case still match "drive.osc".
        acq.MatchDefinitionsName(r.path);
        EXPECT_EQ(acq.SameDefinitions(), r.same) << r.path;
        // Taking a new definitions name also ends an earlier mismatch, whatever the match before
        // it found.
        acq.SetDefinitionsName("/other/x.osc");
        EXPECT_TRUE(acq.SameDefinitions());
        EXPECT_EQ(acq.DefinitionsName(), "x.osc");
    }
}

TEST(AcquisitionRecord, AvailableSignalsComeFromTheManager) {
    FakeOwner defs;
    defs.Add(MakeSignal("Speed", 1, kTrgSampleAndTrigger));
    const SIGN_REC* trgOnly = defs.Add(MakeSignal("Edge", 2, kTrgTriggerOnly, kTypeBit));
    AcquisitionRecord acq("d.osc");
    EXPECT_EQ(acq.AvailableSignalCount(), 0);
    EXPECT_EQ(acq.AvailableSignal(0), nullptr);
    EXPECT_EQ(acq.MaxSignals(), 0);

    acq.SetManager(&defs);
    EXPECT_EQ(acq.AvailableSignalCount(), 2);
    // The index runs over all of the manager's records, trigger-only ones included. An index below
    // the count can therefore still give null, and a loop over available signals has to skip
    // those.
    EXPECT_EQ(acq.AvailableSignal(1), nullptr) << "trigger-only";
    EXPECT_EQ(acq.AvailableTriggerSignalCount(), 2);
    EXPECT_EQ(acq.AvailableTriggerSignal(1), trgOnly);
    EXPECT_EQ(acq.MaxSignals(), 4);

    acq.SetTriggerSignal(trgOnly);
    EXPECT_TRUE(acq.IsTriggerSignal(trgOnly));
    EXPECT_EQ(acq.TriggerSignalType(), kTypeBit);
    acq.ClearTriggerSignal();
    EXPECT_FALSE(acq.HasTriggerSignal());
    // Without a trigger signal the type reads as 0 rather than failing.
    EXPECT_EQ(acq.TriggerSignalType(), 0);
}

} // namespace
} // namespace kym
