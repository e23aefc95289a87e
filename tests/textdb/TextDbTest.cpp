/*
 * Exercises the text database library from the bottom up: splitting a line into tokens, converting
 * tokens into the fields of a C struct, then loading and formatting whole texts. Two plain structs
 * are described by field tables, and TestDb registers a record definition for each, so the load
 * tests drive tokenizer, conversion and record lists together. The order in which TestDb adds its
 * definitions fixes the type index that RecPtr takes and the order of the blocks that Format
 * writes. Each test builds its own objects; the message box test also registers UI services
 * through a free function and has to clear them again.
 */
#include "platform/ui/ScriptedUiServices.h"
#include "textdb/MemoDb.h"
#include "textdb/TextDb.h"
#include "textdb/TextDbTokenizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kym {
namespace {

// A small database of two record types, enough to exercise every path of the library.
struct ITEM_REC {
    int32_t id;
    // Room for seven characters and the terminating zero, which is why "LongerThanEight" comes
    // back as "LongerT" in the conversion test.
    char name[8];
    double weight;
    char note[12];
};

struct TAG_REC {
    char text[6];
};

// Each row gives a name, a type, a text capacity (0 for numbers) and a byte offset into the
// struct. The tests address fields by their position here: 0 is id, 1 is name, 2 is weight and 3
// is note, so moving a row changes what they test.
const MEMODB_REC kItemFields[] = {
    {"id", kMemoInt, 0, offsetof(ITEM_REC, id)},
    {"name", kMemoText, sizeof(ITEM_REC::name), offsetof(ITEM_REC, name)},
    {"weight", kMemoReal, 0, offsetof(ITEM_REC, weight)},
    {"note", kMemoText, sizeof(ITEM_REC::note), offsetof(ITEM_REC, note)},
};
const MEMODB_REC kTagFields[] = {
    {"text", kMemoText, sizeof(TAG_REC::text), offsetof(TAG_REC, text)},
};

class TestDb : public CTextDb {
public:
    CRecDef<ITEM_REC> items;
    CRecDef<TAG_REC> tags;

protected:
    void Init() override {
        // The count is written by hand here and in the tests below, so a row added to kItemFields
        // means changing each of those calls.
        items.InitFields(kItemFields, 4);
        // An ITEM line must give id, name and weight and may leave out note. The message "needs at
        // least 3 fields" takes its number from here.
        items.SetNumRqFields(3);
        items.SetKeyword("ITEM");
        // Each banner line starts with the comment marker, so text written by Format can be loaded
        // again.
        items.SetBanner(";\n;\tItems\n;\n");
        // Added first, items becomes type 0 for RecPtr and its block comes first in Format.
        AddRecDef(&items);
        tags.InitFields(kTagFields, 1);
        tags.SetNumRqFields(1);
        tags.SetKeyword("TAG");
        tags.SetBanner(";\tTags\n");
        AddRecDef(&tags);
        SetDelimiters("\t \"");
        SetCommentMarker(";");
    }
};

TEST(TextDbTokenizer, SplitsLines) {
    struct Row {
        const char* name;
        std::string line;
        std::vector<std::string> tokens;
    };
    const Row rows[] = {
        {"tabs", "A\tb\tc", {"A", "b", "c"}},
        {"runs of blanks and tabs are one separator", "A  \t b\t\t\tc", {"A", "b", "c"}},
        {"leading and trailing separators", " \tA b \t", {"A", "b"}},
        {"quoted text keeps blanks and tabs", "A \"one two\tthree\" b", {"A", "one two\tthree", "b"}},
        {"empty quotes give an empty token", "A \"\" b", {"A", "", "b"}},
        {"a quote next to a word delimits it", "A x\"y z\"w", {"A", "x", "y z", "w"}},
        {"blank line", "  \t ", {}},
    };
    // Used without any set-up, so the rows also pin down the delimiters a tokenizer starts with.
    const CTextDbTokenizer tok;
    // Holds views, which are copied into strings for the comparison while the row's line is still
    // alive. The same vector serves all rows, so a Split that appended instead of starting afresh
    // would fail from the second row on.
    std::vector<std::string_view> out;
    for (const Row& r : rows) {
        ASSERT_EQ(tok.Split(r.line, out), CTextDbTokenizer::Result::Ok) << r.name;
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), r.tokens) << r.name;
    }
    // Just the result is checked; what out holds after an unclosed quote is left open.
    EXPECT_EQ(tok.Split("A \"open text", out), CTextDbTokenizer::Result::UnterminatedQuote);
}

TEST(MemoDb, ConvertsFieldsStrictly) {
    struct Row {
        const char* name;
        unsigned field;
        const char* text;
        bool ok;
        // Null in the rows that must fail, where it is not read.
        const char* back;  // GetString after a successful conversion
    };
    // The integer rows sit on the edge of 32 bits: -2147483648 is the lowest value that fits, and
    // 2147483648 is one above the highest, 2147483647.
    const Row rows[] = {
        {"int", 0, "42", true, "42"},
        {"int with plus", 0, "+7", true, "7"},
        {"int min", 0, "-2147483648", true, "-2147483648"},
        {"int overflow", 0, "2147483648", false, nullptr},
        {"int trailing junk", 0, "12abc", false, nullptr},
        {"int as real", 0, "1.5", false, nullptr},
        {"int empty", 0, "", false, nullptr},
        {"int double sign", 0, "+-3", false, nullptr},
        {"real", 2, "0.1", true, "0.1"},
        {"real exponent", 2, "-2.5e3", true, "-2500"},
        {"real no leading digit", 2, "-.5", true, "-0.5"},
        {"real junk", 2, "1.5x", false, nullptr},
        {"real nan", 2, "nan", false, nullptr},
        {"real inf", 2, "inf", false, nullptr},
        {"real hexadecimal", 2, "0x10", false, nullptr},
        {"real hexadecimal with sign and exponent", 2, "-0X1p3", false, nullptr},
        {"real empty", 2, "", false, nullptr},
        {"text fits", 1, "Seven77", true, "Seven77"},
        {"text cut to capacity - 1", 1, "LongerThanEight", true, "LongerT"},
        {"text empty", 1, "", true, ""},
    };
    CMemoDb memo;
    memo.Init(kItemFields, 4);
    for (const Row& r : rows) {
        ITEM_REC rec;
        // A known non-zero pattern in the whole record lets memcmp show that a failed conversion
        // wrote nothing, neither to its own field nor to a neighbour.
        std::memset(&rec, 0x5A, sizeof rec);
        ITEM_REC before = rec;
        EXPECT_EQ(memo.SetField(r.text, &rec, r.field), r.ok) << r.name;
        if (r.ok)
            EXPECT_EQ(memo.GetString(&rec, r.field), r.back) << r.name;
        else
            EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << r.name << ": record changed";
    }
    ITEM_REC rec{};
    // Fields run from 0 to 3, so 4 is the first number past the table; SetField refuses it and
    // FieldType answers with kMemoNone.
    EXPECT_FALSE(memo.SetField("1", &rec, 4));
    EXPECT_EQ(memo.FieldType(4), kMemoNone);
    EXPECT_STREQ(memo.FieldName(2), "weight");
}

TEST(MemoDb, TextFieldIsZeroFilledToCapacity) {
    CMemoDb memo;
    memo.Init(kItemFields, 4);
    ITEM_REC rec;
    // Without this fill the zeros checked below could be there by chance. The X left in note shows
    // that the clearing did not run on that far.
    std::memset(&rec, 'X', sizeof rec);
    ASSERT_TRUE(memo.SetField("ab", &rec, 1));
    // Starts behind "ab" and covers bytes 2 to 7: the whole rest of the field has to be zero, not
    // just the terminator.
    for (std::size_t i = 2; i < sizeof rec.name; ++i) EXPECT_EQ(rec.name[i], 0) << i;
    EXPECT_EQ(rec.note[0], 'X');
}

TEST(TextDb, LoadsRecordsCommentsAndOptionalFields) {
    // Mixes what a load has to accept: a UTF-8 byte order mark, both kinds of line end, blank
    // lines, an indented comment, a keyword in lower case, runs of blanks as separators and a last
    // line without a line end.
    const std::string text =
        "\xEF\xBB\xBF;\theader comment\r\n"
        "\r\n"
        "ITEM\t1\tbolt\t0.25\t\"zinc coated\"\r\n"
        "   ; an indented comment\n"
        "  \t\n"
        "item  2   nut   1e-1\n"
        "TAG \"a b\"\n"
        "ITEM\t3\t\"\"\t-4";
    TestDb db;
    ASSERT_NE(db.LoadText(text, "parts.txt"), 0);
    EXPECT_EQ(db.FileName(), "parts.txt");
    ASSERT_EQ(db.items.NumRecs(), 3u);
    // Refers to the live list, which the second LoadText below empties, so all uses come before
    // it.
    const auto& it = db.items.Records();
    EXPECT_EQ(it[0].id, 1);
    EXPECT_STREQ(it[0].name, "bolt");
    EXPECT_DOUBLE_EQ(it[0].weight, 0.25);
    EXPECT_STREQ(it[0].note, "zinc coated");
    EXPECT_EQ(it[1].id, 2);
    EXPECT_DOUBLE_EQ(it[1].weight, 0.1);
    EXPECT_STREQ(it[1].note, "") << "an omitted optional text stays empty";
    EXPECT_STREQ(it[2].name, "");
    EXPECT_DOUBLE_EQ(it[2].weight, -4);
    ASSERT_EQ(db.tags.NumRecs(), 1u);
    EXPECT_STREQ(db.tags.Records()[0].text, "a b");

    EXPECT_EQ(db.RecTypes(), 2);
    // RecPtr gives the address of the stored record itself, not of a copy. An index one past the
    // end, or a negative type, gives null.
    EXPECT_EQ(db.RecPtr(0, 2), &db.items.Records()[2]);
    EXPECT_EQ(db.RecPtr(0, 3), nullptr);
    EXPECT_EQ(db.RecPtr(2, 0), nullptr);
    EXPECT_EQ(db.RecPtr(-1, 0), nullptr);

    // A second load starts from empty lists.
    ASSERT_NE(db.LoadText("TAG x\n", "other.txt"), 0);
    EXPECT_EQ(db.items.NumRecs(), 0u);
    EXPECT_EQ(db.tags.NumRecs(), 1u);
}

TEST(TextDb, MalformedLinesNameFileLineAndProblem) {
    struct Row {
        const char* name;
        std::string text;
        int line;
        const char* problem;
    };
    // Messages number the fields from 1 while SetField counts from 0, so weight is index 2 in the
    // table and "field 3" here. The zero byte row passes a length, because a string built from the
    // bare literal would end at that byte.
    const Row rows[] = {
        {"unknown keyword", ";c\nITEM 1 a 2\nITEMS 1 a 2\n", 3, "unknown record keyword 'ITEMS'"},
        {"too few fields", "ITEM 1 a\n", 1, "record ITEM needs at least 3 fields; this line has 2"},
        {"too many fields", "TAG a b\n", 1, "record TAG takes at most 1 field; this line has 2"},
        {"integer field", "\n\nITEM x a 2\n", 3, "field 1 (id) of record ITEM must be an integer, not 'x'"},
        {"real field", "ITEM 1 a 2,5\n", 1, "field 3 (weight) of record ITEM must be a number, not '2,5'"},
        {"open quote", "ITEM 1 \"a 2\n", 1, "a double quote is not closed"},
        {"zero byte", std::string("ITEM 1 a 2\nTAG a\0b\n", 20), 2, "the line contains a zero byte"},
        {"keyword alone", "TAG\n", 1, "record TAG needs at least 1 field; this line has 0"},
    };
    for (const Row& r : rows) {
        TestDb db;
        // Nothing is thrown out of the library: the load fails and keeps the line.
        EXPECT_EQ(db.LoadText(r.text, "/tmp/parts.txt"), 0) << r.name;
        // The exception is dereferenced on the next line, so the test must not go on without one.
        ASSERT_TRUE(db.Malformed()) << r.name;
        const CTextDbException& e = *db.Malformed();
        EXPECT_EQ(e.File(), "/tmp/parts.txt") << r.name;
        EXPECT_EQ(e.Line(), r.line) << r.name;
        EXPECT_EQ(e.Problem(), r.problem) << r.name;
        // Put together from its parts, so what() and the load status are both held to the form
        // "file, line n: problem".
        const std::string message = "/tmp/parts.txt, line " + std::to_string(r.line) + ": " + r.problem;
        EXPECT_EQ(std::string(e.what()), message) << r.name;
        EXPECT_EQ(db.LoadStatus().code, CTextDb::kLoadMalformed) << r.name;
        EXPECT_EQ(db.LoadStatus().reason, message) << r.name;
        // The next load starts clean.
        EXPECT_NE(db.LoadText("TAG a\n", "/tmp/parts.txt"), 0) << r.name;
        EXPECT_FALSE(db.Malformed()) << r.name;
        EXPECT_TRUE(db.LoadStatus().ok()) << r.name;
    }
}

TEST(TextDb, ExceptionReportsItselfInAMessageBox) {
    ScriptedUiServices ui;
    setUiServices(&ui);
    EXPECT_EQ(CTextDbException("f.osc", 4, "bad").ReportError(), IDOK);
    // A line number of 0 means that no line is to blame, and the message leaves out the ", line n"
    // part.
    EXPECT_EQ(CTextDbException("g.osc", 0, "empty").ReportError(), IDOK);
    // Cleared before an ASSERT can leave the test: ui is a local, and a pointer to it that stayed
    // registered would dangle.
    setUiServices(nullptr);
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].text, "f.osc, line 4: bad");
    EXPECT_EQ(ui.shown()[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(ui.shown()[1].text, "g.osc: empty");
}

TEST(TextDb, FormatWritesBannersAndReadsBackTheSame) {
    TestDb db;
    ASSERT_NE(db.LoadText("ITEM 7 \"a b\" 0.1 x\nITEM -3 c 1e300\nTAG \"\"\n", "in"), 0);
    // The second ITEM line gives no note, so the field is all zeros and this one character is
    // already a terminated text. The reload below must take the bare semicolon as the note, since
    // the marker counts only at the start of a line.
    db.items.Records()[1].note[0] = ';';  // a text that would look like a comment
    const std::string once = db.Format();
    // Quotes appear just where reading back needs them, round the text with a blank and round the
    // empty one; x, c and the semicolon stay bare.
    EXPECT_EQ(once,
              ";\n;\tItems\n;\n"
              "ITEM\t7\t\"a b\"\t0.1\tx\n"
              "ITEM\t-3\tc\t1e+300\t;\n"
              ";\tTags\n"
              "TAG\t\"\"\n");
    TestDb again;
    ASSERT_NE(again.LoadText(once, "out"), 0);
    EXPECT_EQ(again.Format(), once);
}

TEST(TextDb, CheckVerRefusesWhatIsNoTextFile) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::path(testing::TempDir()) / (std::string("textdb_checkver") + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before CheckVer opens the path. Binary mode keeps zero bytes as they are.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string why;
    // CheckVer returns 0 for a file that can be loaded and -1 otherwise; Load and LoadText are the
    // other way round, with 0 for failure.
    EXPECT_EQ(CTextDb::CheckVer(write("ok.txt", "TAG a\n"), &why), 0);
    EXPECT_EQ(CTextDb::CheckVer(write("empty.txt", ""), &why), 0);
    // These bytes are "TAG" in UTF-16, a zero after each letter. The length is given because the
    // literal alone would end at the first zero.
    EXPECT_EQ(CTextDb::CheckVer(write("utf16.txt", std::string("T\0A\0G\0", 6)), &why), -1);
    EXPECT_NE(why.find("not a text file"), std::string::npos) << why;
    EXPECT_EQ(CTextDb::CheckVer((dir / "missing.txt").string(), &why), -1);
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    EXPECT_EQ(CTextDb::CheckVer(dir.string(), &why), -1);
    EXPECT_EQ(why, "not a regular file");

    TestDb db;
    EXPECT_EQ(db.Load((dir / "missing.txt").string()), 0);
    EXPECT_FALSE(db.LastError().empty());
    EXPECT_EQ(db.LoadStatus().code, CTextDb::kLoadUnreadable);
    EXPECT_EQ(db.LoadStatus().reason, db.LastError());
    // A file that cannot be opened has no line to blame, so no exception is kept; the status code
    // tells this failure from a malformed text.
    EXPECT_FALSE(db.Malformed());
    EXPECT_NE(db.Load((dir / "ok.txt").string()), 0);
    EXPECT_EQ(db.tags.NumRecs(), 1u);
}

TEST(RecDefIntf, BaseAnswersNothingAndRequiredCountIsBounded) {
    CRecDefIntf base;
    EXPECT_EQ(base.RecPtr(0), nullptr);
    EXPECT_FALSE(base.SetField(0, "1"));
    EXPECT_EQ(base.SetRec(0), 0);
    EXPECT_EQ(base.FieldType(0), kMemoNone);
    EXPECT_EQ(base.GetField(0), "");
    EXPECT_EQ(base.NumRecs(), 0u);
    // An empty text rather than null, so it can be used as a C string without a check.
    EXPECT_STREQ(base.FieldName(0), "");

    CRecDef<ITEM_REC> def;
    def.InitFields(kItemFields, 4);
    def.SetNumRqFields(4);
    EXPECT_EQ(def.NumRqFields(), 4);
    // Five is more than the four fields; the count drops to 0 and is neither cut to 4 nor left at
    // the earlier value.
    def.SetNumRqFields(5);
    EXPECT_EQ(def.NumRqFields(), 0);
    def.SetNumRqFields(2);
    EXPECT_EQ(def.NumRqFields(), 2);

    // SetField writes to the definition's working record, AddRec appends that to the list, and
    // Clean zeroes the working record without touching the list. So the id reads "0" after Clean
    // and "9" again once SetRec(0) has brought the stored record back.
    ASSERT_TRUE(def.SetField(0, "9"));
    def.AddRec();
    def.Clean();
    EXPECT_EQ(def.GetField(0), "0");
    EXPECT_EQ(def.SetRec(0), 1);
    EXPECT_EQ(def.GetField(0), "9");
    EXPECT_EQ(def.SetRec(1), 0);
}

} // namespace
} // namespace kym
