/*
 * Loads drive definitions through COscDefFile, from files and from strings, and checks the
 * records, lookups and derived values that result. By the time an open succeeds, parameter
 * references and number texts have become the scale, offset and address of each signal, and the
 * tests read these from the records. System commands go further than the file: a lookup tries the
 * loaded records, then the settings, then a built-in default. Tests on a fixture get their own
 * newly opened object, while the tests of failure and closing reuse one object to show that
 * nothing of the earlier definitions remains.
 */
#include "defs/OscDefFile.h"
#include "defs/OscDefRecords.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tests/harness/ScopedEnv.h"

#include <optional>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace kym {
namespace {

// Both paths come from macros that must be defined as string literals when this is compiled. The
// first is a folder of small inputs, the second leads to the example definitions.
const std::string kFiles = KYM_DEFS_FILES;
const std::string kExample = std::string(KYM_EXAMPLES) + "/demo-drive.osc";

std::string name(const SIGN_REC* s) { return s ? s->name : "<none>"; }

TEST(OscDefRecords, SystemCommandTableHasNoDuplicates) {
    std::set<std::string> names;
    std::set<int> numbers;
    for (const SysCommandInfo& c : SysCommands()) {
        // insert reports false in second when the value was already present, which is how a
        // duplicate is found.
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        // Numbers are compared just among entries that have a default. The others share -1, which
        // would otherwise count as a duplicate.
        if (c.source == SysCommandSource::Default) {
            EXPECT_TRUE(numbers.insert(c.defaultIpa).second) << c.name << " " << c.defaultIpa;
            EXPECT_GE(c.defaultIpa, 21011) << c.name;
        } else {
            EXPECT_EQ(c.defaultIpa, -1) << c.name;
        }
    }
    EXPECT_EQ(names.size(), 51u);
    EXPECT_EQ(SysCommandDefault("OSC_SCOPE_TRG_LEV"), 21091);
    EXPECT_EQ(SysCommandDefault("OSC_TYPETRG"), 21310);
    // The same -1 stands for a name without a default and for one written in a different case.
    EXPECT_EQ(SysCommandDefault("osc_rate"), -1) << "defaults match with exact case";
}

TEST(OscDefRecords, SystemCommandTypeSelectsVariantType) {
    struct Row {
        int type;
        uint16_t vt;
        const char* text;
    };
    // The last three rows are types outside the known set, which fall back to VT_I4 instead of
    // failing. Types 7 and -1 thus give 3, just like type 2.
    const Row rows[] = {{1, 2, "VT_I2"},   {2, 3, "VT_I4"},    {3, 18, "VT_UI2"}, {4, 19, "VT_UI4"},
                        {5, 4, "VT_R4"},   {6, 11, "VT_BOOL"}, {12, 16, "VT_I1"}, {13, 17, "VT_UI1"},
                        {0, 3, "VT_I4"},   {7, 3, "VT_I4"},    {-1, 3, "VT_I4"}};
    for (const Row& r : rows) {
        EXPECT_EQ(SysCommandVarType(r.type), r.vt) << r.type;
        EXPECT_STREQ(VarTypeName(SysCommandVarType(r.type)), r.text) << r.type;
    }
}

// Opens the same definitions anew for each test. A fatal failure in SetUp keeps the test body from
// running on an object that holds nothing.
class OscDefLookups : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(defs.Open(kFiles + "/lookups.osc"), 0) << defs.LastError(); }
    COscDefFile defs;
};

TEST_F(OscDefLookups, SignalsByPositionNumberAndName) {
    EXPECT_EQ(defs.GetSignCount(), 7) << "trigger-only signals count";
    EXPECT_EQ(name(defs.GetSignRec(0)), "Alpha");
    // Positions are those of the full list. A trigger-only signal gives null at its own position
    // and does not move the later ones forward.
    EXPECT_EQ(defs.GetSignRec(1), nullptr) << "samplable lookup skips trigger-only";
    EXPECT_EQ(name(defs.GetSignRecAny(1)), "TrgOnly");
    EXPECT_EQ(defs.GetSignRecAny(7), nullptr);
    EXPECT_EQ(defs.GetSignRecAny(-1), nullptr);

    EXPECT_EQ(defs.GetSignRecByIdx(1), defs.GetSignRecAny(0)) << "first of two with idx 1";
    EXPECT_EQ(name(defs.GetSignRecByIdx(2)), "Beta") << "trigger-only idx 2 skipped";
    // A negative idx marks a signal that is read by address, yet it can still be used as a key in
    // this lookup.
    EXPECT_EQ(name(defs.GetSignRecByIdx(-5)), "ByAddr");
    EXPECT_EQ(defs.GetSignRecByIdx(9), nullptr);

    EXPECT_EQ(defs.GetSignRecByName("Alpha"), defs.GetSignRecAny(0));
    EXPECT_EQ(defs.GetSignRecByName("alpha"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(name(defs.GetSignRecByName("TrgOnly")), "TrgOnly");

    // The trigger list has positions of its own. Its Alpha at 4 is the record at position 6 of the
    // full list, a second signal of that name. The first Alpha cannot trigger, and it is the one a
    // lookup by name returns.
    const char* triggers[] = {"TrgOnly", "Beta", "Bit3", "ByAddr", "Alpha"};
    ASSERT_EQ(defs.GetTrgSignCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(name(defs.GetTrgSignRec(i)), triggers[i]) << i;
    EXPECT_EQ(defs.GetTrgSignRec(5), nullptr);
    EXPECT_EQ(defs.GetTrgSignRec(4), defs.GetSignRecAny(6));

    EXPECT_FALSE(COscDefFile::CanBeSampled(*defs.GetSignRecAny(1)));
    EXPECT_TRUE(COscDefFile::CanTrigger(*defs.GetSignRecAny(1)));
    EXPECT_TRUE(COscDefFile::CanBeSampled(*defs.GetSignRecAny(0)));
    EXPECT_FALSE(COscDefFile::CanTrigger(*defs.GetSignRecAny(0)));
}

TEST_F(OscDefLookups, ResolutionFillsScalesOffsetsAddressesAndReferences) {
    struct Row {
        int pos;
        double scale, offset;
        uint32_t address;
    };
    // Each row covers one way in which a scale, offset or address comes about. Position 4 has a
    // negative idx and so gets its address, while position 3 shows that idx >= 0 leaves the
    // address 0.
    const Row rows[] = {
        {0, 2.5, -3, 0},       // both from parameters (the first PAR 10 wins)
        {2, 0.5, -3, 0},       // number and parameter
        {3, 1, 0, 0},          // idx >= 0: no address
        {4, 1, 2.5, 0x1F00},   // "0x1F00" read as hexadecimal
        {5, 0, 0, 0},          // unknown parameter keeps 0; nine fields give no address
    };
    for (const Row& r : rows) {
        const SIGN_REC* s = defs.GetSignRecAny(r.pos);
        ASSERT_NE(s, nullptr);
        EXPECT_DOUBLE_EQ(s->scale, r.scale) << s->name;
        EXPECT_DOUBLE_EQ(s->offset, r.offset) << s->name;
        EXPECT_EQ(s->address, r.address) << s->name;
        EXPECT_EQ(s->ownedCopy, 0) << s->name;
    }
    // A record with nine fields has no address text; the field is an empty string that can still
    // be read.
    EXPECT_STREQ(defs.GetSignRecAny(5)->strAddr, "");

    struct Ref {
        int scaleParam, offsetParam;
        const char* name;
    };
    // A reference is recorded when the scale or the offset names a parameter, with 0 for the one
    // that does not. Beta has the plain scale 0.5 and takes its offset from parameter 11, hence
    // {0, 11}. Parameter 99 is unknown, but the reference to it is still kept.
    const Ref refs[] = {{10, 11, "Alpha"}, {0, 11, "Beta"}, {99, 0, "NoAddr"}};
    ASSERT_EQ(defs.ScaleRefs().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(defs.ScaleRefs()[i].scaleParam, refs[i].scaleParam) << i;
        EXPECT_EQ(defs.ScaleRefs()[i].offsetParam, refs[i].offsetParam) << i;
        EXPECT_STREQ(defs.ScaleRefs()[i].name, refs[i].name) << i;
    }
}

TEST(OscDefFile, ScaleAndAddressTextsResolve) {
    struct Row {
        const char* strScale;
        const char* strAddr;
        double scale;
        uint32_t address;
    };
    // Scale and address are parsed by different rules. In "12g4" the hexadecimal reading stops at
    // g and gives 0x12. The scale "0x10" is read as decimal, stops at x and gives 0. Texts such as
    // "nan" and "inf" are not accepted as numbers and also give 0.
    const Row rows[] = {
        {"1.5x", "12g4", 1.5, 0x12},            // read up to the first character that does not fit
        {"-2.5e1", "ffffffff", -25, 0xFFFFFFFFu},
        {"0x10", "0X10", 0, 0x10},              // a scale is decimal; an address may carry 0x
        {"-0x1p3", "123456789", 0, 0xFFFFFFFFu}, // beyond 32 bits stays at the largest address
        {"nan", "", 0, 0},
        {"inf", "x1", 0, 0},
        {"i1", "0", 0, 0},                      // only a capital I names a parameter
    };
    for (const Row& r : rows) {
        // The signal uses idx -1 because an address is resolved just for a negative idx. Parameter
        // 1 is defined so that "i1" gives 0 on account of its lower-case letter and not because
        // the parameter is missing.
        const std::string text = std::string("PAR 1 0 P 2 7 5 1 0 \"\" \"\"\nSIGN -1 2 S \"\" \"\" ") + r.strScale +
                                 " 0 0 0 \"" + r.strAddr + "\"\n";
        COscDefFile defs;
        ASSERT_EQ(defs.OpenText(text, r.strScale, false), 0) << r.strScale << ": " << defs.LastError();
        const SIGN_REC* s = defs.GetSignRecAny(0);
        EXPECT_DOUBLE_EQ(s->scale, r.scale) << r.strScale;
        EXPECT_EQ(s->address, r.address) << r.strAddr;
        // None of these scales names a parameter, and the offset is a plain 0, so no reference may
        // be recorded.
        EXPECT_TRUE(defs.ScaleRefs().empty()) << r.strScale;
    }
}

TEST_F(OscDefLookups, RecordsOptionsAndFlags) {
    ASSERT_NE(defs.GetVerRec(), nullptr);
    EXPECT_STREQ(defs.GetVerRec()->name, "drn4");
    EXPECT_TRUE(defs.IsSwappedFloat()) << "\"drn\" upper-cased is DRN";

    ASSERT_NE(defs.GetParRec(10), nullptr);
    EXPECT_STREQ(defs.GetParRec(10)->name, "Gain");
    EXPECT_EQ(defs.GetParRec(12), nullptr);

    ASSERT_NE(defs.GetSysRec("OSC_RATE"), nullptr);
    EXPECT_EQ(defs.GetSysRec("OSC_RATE")->ipa, 500) << "first record, name ignoring case";
    EXPECT_EQ(defs.GetSysIpa("Osc_Rate"), 500);
    // Looks in the loaded file and nowhere else, so a command the file lacks gives -1 even when it
    // has a built-in default. LookupSysCommand is the call that falls back.
    EXPECT_EQ(defs.GetSysIpa("OSC_TRG"), -1);

    EXPECT_EQ(defs.GetOptCount(), 3);
    EXPECT_STREQ(defs.GetOptRec(1)->str1, "1abc");
    EXPECT_EQ(defs.GetOptRec(3), nullptr);
    EXPECT_EQ(defs.GetOptRecByName("TRANFORM"), defs.GetOptRec(0));
    // The two options compare differently. The transform needs str1 to be exactly "1", so "1 "
    // with a blank does not count, whereas the memory read command looks at the first character
    // and accepts "1abc".
    EXPECT_FALSE(defs.IsReverseLinear()) << "first TRANFORM has \"1 \"";
    EXPECT_EQ(defs.MemReadCommand(), 513) << "\"1abc\" starts with 1";
}

// One options text with the two settings it should produce; the name also serves as the file name
// passed to OpenText.
struct OptionRow {
    const char* name;
    const char* options;
    bool reverse;
    int memRead;
};

TEST(OscDefFile, OptionsSelectTransformAndMemoryReadCommand) {
    // Without an option, or with an empty str1, the defaults hold: no reverse transform and
    // command 512. The row with 10 guards against testing just the first character of the
    // transform option.
    const OptionRow rows[] = {
        {"absent", "", false, 512},
        {"both 1", "OPT TRANFORM 1 \"\" \"\" \"\" \"\"\nOPT MEMRDCMD 1 \"\" \"\" \"\" \"\"\n", true, 513},
        {"both 0", "OPT TRANFORM 0 \"\" \"\" \"\" \"\"\nOPT MEMRDCMD 0 \"\" \"\" \"\" \"\"\n", false, 512},
        {"TRANFORM 10", "OPT TRANFORM 10 \"\" \"\" \"\" \"\"\n", false, 512},
        {"empty str1", "OPT MEMRDCMD \"\" \"\" \"\" \"\" \"\"\n", false, 512},
    };
    for (const OptionRow& r : rows) {
        COscDefFile defs;
        ASSERT_EQ(defs.OpenText(std::string("VER A 1 1\n") + r.options, r.name), 0) << r.name;
        EXPECT_EQ(defs.IsReverseLinear(), r.reverse) << r.name;
        EXPECT_EQ(defs.MemReadCommand(), r.memRead) << r.name;
    }
}

TEST(OscDefFile, TwoVersionRecordsGiveNoVersionRecord) {
    COscDefFile defs;
    ASSERT_EQ(defs.Open(kFiles + "/two-ver.osc"), 0);
    // Both records are kept in the list, but GetVerRec answers just when there is exactly one. The
    // swapped-float flag depends on that record and so is false, while the transform option is
    // independent of it.
    EXPECT_EQ(defs.VerRecs().size(), 2u);
    EXPECT_EQ(defs.GetVerRec(), nullptr);
    EXPECT_FALSE(defs.IsSwappedFloat()) << "DRN names, but no single version record";
    EXPECT_TRUE(defs.IsReverseLinear());
}

TEST(OscDefFile, VersionOnlyFileLoadsWithoutSignals) {
    COscDefFile defs;
    ASSERT_EQ(defs.Open(kFiles + "/version-only.osc"), 0);
    ASSERT_NE(defs.GetVerRec(), nullptr);
    EXPECT_EQ(defs.GetVerRec()->vers2, 12);
    // A file without signals is still a successful open. Counts are 0 and lookups by position or
    // name give null.
    EXPECT_EQ(defs.GetSignCount(), 0);
    EXPECT_EQ(defs.GetSignRec(0), nullptr);
    EXPECT_EQ(defs.GetSignRecByName("Speed"), nullptr);
    EXPECT_EQ(defs.GetTrgSignCount(), 0);
    EXPECT_TRUE(defs.ScaleRefs().empty());
}

TEST(OscDefFile, OpenResultsAndWhatIsLeftLoaded) {
    COscDefFile defs;
    EXPECT_EQ(defs.Open(kFiles + "/missing.osc"), COscDefFile::kNotLoaded);
    EXPECT_FALSE(defs.IsLoaded());
    EXPECT_NE(defs.LastError().find("missing.osc: cannot open the file"), std::string::npos) << defs.LastError();

    // A good file is loaded first, so the failing open that follows also shows that the earlier
    // definitions are dropped and not kept as a fallback.
    ASSERT_EQ(defs.Open(kFiles + "/lookups.osc"), COscDefFile::kOpened);
    ScriptedUiServices ui;
    // Takes the place of the real message box, so the text shown to the user can be compared. The
    // pointer refers to a local object and is therefore cleared again further down, before ui goes
    // out of scope.
    setUiServices(&ui);
    EXPECT_EQ(defs.Open(kFiles + "/malformed.osc"), COscDefFile::kMalformed);
    const std::string expected = kFiles + "/malformed.osc, line 3: record SIGN needs at least 9 fields; this line has 8";
    EXPECT_EQ(ui.shownTexts(), std::vector<std::string>{expected}) << "the exception reports itself";
    EXPECT_EQ(defs.LastError(), expected);
    EXPECT_FALSE(defs.IsLoaded()) << "a failed open keeps no definitions";
    EXPECT_EQ(defs.GetSignCount(), 0);
    EXPECT_TRUE(defs.ScaleRefs().empty());

    EXPECT_EQ(defs.Open(kFiles + "/malformed.osc", false), COscDefFile::kMalformed);
    // Still the one message from the earlier open: with false as second argument the error goes to
    // the result alone.
    EXPECT_EQ(ui.shown().size(), 1u) << "not reported when asked not to";
    setUiServices(nullptr);

    EXPECT_EQ(defs.Open(kFiles), COscDefFile::kNotLoaded) << "a folder";
    // The length is given explicitly because a plain C string would end at the NUL byte. The 12
    // bytes are ten for the version line, the NUL and a final newline.
    EXPECT_EQ(defs.OpenText(std::string("VER A 1 1\n\0\n", 12), "nul.osc", false), COscDefFile::kMalformed);
}

TEST(OscDefFile, CloseLeavesNothingToLookUp) {
    COscDefFile defs;
    ASSERT_EQ(defs.Open(kFiles + "/lookups.osc"), 0);
    // Lookups stay callable after Close. They answer as for an object that never loaded anything:
    // null records, zero counts and the default read command 512.
    defs.Close();
    EXPECT_FALSE(defs.IsLoaded());
    EXPECT_EQ(defs.FileName(), "");
    EXPECT_EQ(defs.GetVerRec(), nullptr);
    EXPECT_EQ(defs.GetParRec(10), nullptr);
    EXPECT_EQ(defs.GetSysRec("OSC_RATE"), nullptr);
    EXPECT_EQ(defs.GetSignCount(), 0);
    EXPECT_EQ(defs.GetSignRecAny(0), nullptr);
    EXPECT_EQ(defs.GetSignRecByIdx(1), nullptr);
    EXPECT_EQ(defs.GetSignRecByName("Alpha"), nullptr);
    EXPECT_EQ(defs.GetTrgSignRec(0), nullptr);
    EXPECT_EQ(defs.GetOptRecByName("TRANFORM"), nullptr);
    EXPECT_TRUE(defs.ScaleRefs().empty());
    EXPECT_FALSE(defs.IsSwappedFloat());
    EXPECT_EQ(defs.MemReadCommand(), 512);
}

// The settings fallback reads the control's application profile from a private
// configuration folder.
class SysCommandLookup : public testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id keeps test processes that run at the same time from writing into the same
        // folder.
        m_dir = fs::path(testing::TempDir()) / (std::string("defs_syscmd") + "_" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "kymoris");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a lookup can read it.
        std::ofstream(m_dir / "kymoris" / "KymorisOCX.ini") << "[Settings]\nLastDoc=x.osc\n"
                                                                 "[System Ipa]\n"
                                                                 "OSC_RATE=9999\n"
                                                                 "OSC_SCOPE2=4242\n"
                                                                 "OSC_SESSION=31000\n"
                                                                 "FWNAME=5\n";
        // Set before the first lookup, so that the settings are read from the folder just written
        // and not from the user's own configuration.
        m_config.emplace("XDG_CONFIG_HOME", m_dir.string());
        ASSERT_EQ(defs.Open(kFiles + "/lookups.osc"), 0);
    }
    void TearDown() override { m_config.reset(); }

    COscDefFile defs;
    std::filesystem::path m_dir;
    // Optional because the folder is known just after SetUp has built its path, and so that
    // TearDown can end the override explicitly.
    std::optional<test::ScopedEnv> m_config;
};

TEST_F(SysCommandLookup, FileThenSettingsThenDefault) {
    struct Row {
        const char* name;
        const char* command;
        int ipa;
        uint16_t vt;
    };
    // The rows follow the order of precedence. OSC_RATE is 500 in the file and 9999 in the
    // settings, and the file wins; OSC_SCOPE2 is not in the file, so 4242 from the settings beats
    // the default. FWNAME has a settings key that must be ignored. Where no file record supplies a
    // type, VT_I4 is reported.
    const Row rows[] = {
        {"file record wins over settings", "OSC_RATE", 500, kVtI2},
        {"file record of type 2", "OSC_SCOPE1", 600, kVtI4},
        {"identity record from the file", "MEMID", 700, kVtUI4},
        {"settings override the default", "OSC_SCOPE2", 4242, kVtI4},
        {"default without a settings key", "OSC_SCOPE3", 21087, kVtI4},
        {"no default, no settings", "OSC_ENDIDX_TRG", -1, kVtI4},
        {"no default, settings", "OSC_SESSION", 31000, kVtI4},
        {"definitions only: settings ignored", "FWNAME", -1, kVtI4},
        {"default needs the exact case", "osc_scope4", -1, kVtI4},
        {"unknown name", "NOT_A_COMMAND", -1, kVtI4},
    };
    for (const Row& r : rows) {
        // Starts at 0, which no row expects, so a lookup that fails to write the type is noticed
        // even when it returns -1.
        uint16_t vt = 0;
        EXPECT_EQ(defs.LookupSysCommand(r.command, &vt), r.ipa) << r.name;
        EXPECT_EQ(vt, r.vt) << r.name;
        EXPECT_EQ(defs.LookupSysCommand(r.command), r.ipa) << r.name << " (no type wanted)";
    }
    defs.Close();
    // Before Close the file's 500 hid this settings value. With the file gone the next source
    // answers.
    EXPECT_EQ(defs.LookupSysCommand("OSC_RATE"), 9999) << "nothing loaded: settings";
    EXPECT_EQ(defs.LookupSysCommand("OSC_TRG"), 21094) << "nothing loaded: default";
}

TEST(OscDefFile, ExampleDriveLoadsWithEveryDataType) {
    COscDefFile defs;
    ASSERT_EQ(defs.Open(kExample), 0) << defs.LastError();
    ASSERT_NE(defs.GetVerRec(), nullptr);
    EXPECT_STREQ(defs.GetVerRec()->name, "VXD1");
    EXPECT_FALSE(defs.IsSwappedFloat());
    EXPECT_FALSE(defs.IsReverseLinear());
    EXPECT_EQ(defs.MemReadCommand(), 512);
    EXPECT_GE(defs.GetSignCount(), 12);

    std::set<int> types;
    int byAddress = 0, triggerOnly = 0;
    for (const SIGN_REC& s : defs.Signals()) {
        types.insert(s.type);
        // A negative idx means the signal is reached by its memory address, so an address of 0
        // would mean that its text was missing or unreadable.
        if (s.idx < 0) {
            ++byAddress;
            EXPECT_NE(s.address, 0u) << s.name;
        }
        if (s.trg == kTrgTriggerOnly) ++triggerOnly;
    }
    // Compares the whole set, so the example must use each supported type at least once and no
    // other.
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 6, 12, 13}));
    EXPECT_EQ(byAddress, 2);
    EXPECT_GE(triggerOnly, 1);
    EXPECT_EQ(defs.GetSignRecByName("AdcRaw1")->address, 0x2000A100u);
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("Speed")->scale, 0.1);
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("Torque")->offset, -1.5);
    // The value is held as a double, which represents whole numbers of this size exactly.
    EXPECT_DOUBLE_EQ(defs.GetSysRec("MEMID")->val, 305419896);
    EXPECT_EQ(defs.ScaleRefs().size(), 7u);
}

} // namespace
} // namespace kym
