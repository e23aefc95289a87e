// The in-memory stream and the named-values record the controls persist into: the exact
// bytes of a record, reading it back, and every way a stream is refused.
#include "platform/ui/Persist.h"

#include "platform/automation/MemberTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kym {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a record from raw bytes, apart from the code under test: a 12-byte header with the
// signature, two 16-bit versions and a 32-bit body length, all low byte first, then the body. A
// bodyLength of 0 or more replaces the true size, so a case can claim a wrong one. It is 64 bits
// wide so that 0xFFFFFFF0 stays positive.
Bytes record(std::uint16_t major, std::uint16_t minor, const Bytes& body, std::int64_t bodyLength = -1)
{
    const auto n = std::uint32_t(bodyLength < 0 ? body.size() : std::size_t(bodyLength));
    Bytes b = {'K', 'Y', 'P', 'V', std::uint8_t(major), std::uint8_t(major >> 8), std::uint8_t(minor),
               std::uint8_t(minor >> 8), std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
               std::uint8_t(n >> 24)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// One value as the format lays it out.
Bytes entry(const std::string& name, std::uint16_t type, const Bytes& data)
{
    // The name's length has a single byte, which is why 255 characters is the limit tested below.
    Bytes b = {std::uint8_t(name.size())};
    for (char c : name)
        b.push_back(std::uint8_t(c));
    const auto n = std::uint32_t(data.size());
    // Type in two bytes, then data length in four, written by shifts so the order does not depend
    // on the machine.
    for (std::uint8_t x : {std::uint8_t(type), std::uint8_t(type >> 8), std::uint8_t(n), std::uint8_t(n >> 8),
                           std::uint8_t(n >> 16), std::uint8_t(n >> 24)})
        b.push_back(x);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Joins pieces of a stream. The left side is taken by value, so constants such as kCx stay
// unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 600 is 0x0258, stored low byte first. The entry takes 1 + 3 + 2 + 4 + 4 = 14 bytes.
const Bytes kCx = entry("_cx", VT_UI4, {0x58, 0x02, 0, 0}); // 600

TEST(MemoryStream, WritesOverwriteAndGrowAtThePositionAndReadsStopAtTheEnd)
{
    MemoryStream s;
    ASSERT_EQ(s.Write("abcd", 4), S_OK);
    // Three bytes written at 2 replace 'c' and 'd' and add one, leaving size and position at 5.
    s.seek(2);
    ASSERT_EQ(s.Write("XYZ", 3), S_OK);
    EXPECT_EQ(s.bytes(), (Bytes{'a', 'b', 'X', 'Y', 'Z'}));
    EXPECT_EQ(s.position(), 5u);

    // A seek past the end stops at the end, so no gap can form.
    s.seek(99);
    EXPECT_EQ(s.position(), 5u);
    s.seek(3);
    char out[4] = {};
    // Starts at a value no read here returns, to show that the count is written.
    std::size_t got = 9;
    // Four bytes are asked for and two are left: those two are delivered, and S_FALSE tells of the
    // shortfall. At the very end the result is the same with a count of 0.
    EXPECT_EQ(s.Read(out, 4, &got), S_FALSE);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(out, 2), "YZ");
    EXPECT_EQ(s.Read(out, 1, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s.Write(nullptr, 1), E_POINTER);
    EXPECT_EQ(s.size(), 5u);
}

TEST(NamedValues, RecordBytesAreTheDocumentedFormat)
{
    NamedValues v;
    ASSERT_TRUE(v.setUInt32("_cx", 600));
    // A value of any type code is kept as plain bytes; only setUInt32() and uint32() tie it to
    // VT_UI4.
    ASSERT_TRUE(v.set("blob", 0x4001, Bytes{7, 8}));
    MemoryStream s;
    ASSERT_EQ(v.write(s), S_OK);
    const Bytes expected = record(1, 0, kCx + entry("blob", 0x4001, {7, 8}));
    EXPECT_EQ(s.bytes(), expected);
    EXPECT_EQ(v.recordSize(), expected.size());

    // Setting a name again replaces its value in place.
    ASSERT_TRUE(v.setUInt32("_cx", 1));
    // Still two values with "_cx" first, so replacing keeps the order in which a record is
    // written.
    EXPECT_EQ(v.values().size(), 2u);
    EXPECT_EQ(v.values()[0].name, "_cx");
    EXPECT_EQ(v.uint32("_cx"), 1u);
    EXPECT_EQ(v.uint32("blob"), std::nullopt); // another type
    EXPECT_EQ(v.uint32("_cy"), std::nullopt);

    // A name needs at least one character, and space, tab and DEL are refused.
    for (const char* bad : {"", "with space", "tab\t", "\x7f"})
        EXPECT_FALSE(v.setUInt32(bad, 1)) << bad;
    EXPECT_FALSE(v.setUInt32(std::string(256, 'n'), 1));
    EXPECT_TRUE(v.setUInt32(std::string(255, 'n'), 1));
}

TEST(NamedValues, ReadsARecordAtThePositionAndStopsAfterIt)
{
    NamedValues first;
    first.setUInt32("_cx", 600);
    first.setUInt32("_cy", 0xFFFFFFFFu);
    MemoryStream s(Bytes{'p', 'r', 'e'});
    // Moves past "pre" so the record follows it. Reading then has to count from the position and
    // not from the start of the stream.
    s.seek(3);
    ASSERT_EQ(first.write(s), S_OK);
    // A list without values still writes a record, the header alone.
    ASSERT_EQ(NamedValues().write(s), S_OK);
    ASSERT_EQ(s.Write("tail", 4), S_OK);

    s.seek(3);
    NamedValues back;
    ASSERT_EQ(NamedValues::read(s, &back), S_OK);
    EXPECT_EQ(back.uint32("_cx"), 600u);
    EXPECT_EQ(back.uint32("_cy"), 0xFFFFFFFFu);
    EXPECT_EQ(s.position(), 3 + first.recordSize());
    // Read into a list that already holds two values: a successful read replaces them and does not
    // add to them.
    ASSERT_EQ(NamedValues::read(s, &back), S_OK);
    EXPECT_TRUE(back.values().empty());
    EXPECT_EQ(s.remaining(), 4u);
}

TEST(NamedValues, NewerMinorVersionsAndUnknownTypesAreRead)
{
    const Bytes unknown = entry("later", 0x7777, {1, 2, 3, 4, 5});
    // A higher minor version is accepted, and a value of unknown type is kept, since its length
    // says where it ends. The extra byte belongs to whatever follows the record and must be left
    // unread.
    MemoryStream s(record(1, 9, kCx + unknown) + Bytes{0xEE});
    NamedValues v;
    ASSERT_EQ(NamedValues::read(s, &v), S_OK);
    EXPECT_EQ(v.uint32("_cx"), 600u);
    ASSERT_NE(v.find("later"), nullptr);
    EXPECT_EQ(v.find("later")->data, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.remaining(), 1u);
}

TEST(NamedValues, RefusedStreamsLeaveThePositionAndTheListAlone)
{
    Bytes badSignature = record(1, 0, kCx);
    badSignature[0] = 'k';
    Bytes zeroName = kCx;
    // Only the length byte changes; the name's characters stay behind it.
    zeroName[0] = 0;
    // The results follow an order. A wrong signature is reported even when the stream is too short
    // for a header. A body that runs past the stream is a read fault, while a value that runs past
    // its body is corruption, even if the stream has the bytes: in "data beyond the body" the
    // length says 13 for a 14-byte entry and one more byte follows.
    const struct {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"empty", {}, STG_E_READFAULT},
        {"shorter than a header", {'K', 'Y', 'P', 'V', 1, 0}, STG_E_READFAULT},
        {"another signature", badSignature, STG_E_INVALIDHEADER},
        {"short and another signature", {'X', 'M', 'L', '?', 1}, STG_E_INVALIDHEADER},
        {"newer major format", record(2, 0, kCx), STG_E_OLDDLL},
        {"major format 0", record(0, 5, kCx), STG_E_OLDFORMAT},
        {"body longer than the stream", record(1, 0, kCx, std::int64_t(kCx.size()) + 1), STG_E_READFAULT},
        {"body length near 4 GiB", record(1, 0, kCx, 0xFFFFFFF0), STG_E_READFAULT},
        {"name longer than the body", record(1, 0, Bytes{10, 'a'}), STG_E_DOCFILECORRUPT},
        {"value header cut", record(1, 0, Bytes{3, '_', 'c', 'x', 19, 0}), STG_E_DOCFILECORRUPT},
        {"data beyond the body", record(1, 0, kCx, std::int64_t(kCx.size()) - 1) + Bytes{0}, STG_E_DOCFILECORRUPT},
        {"name of length 0", record(1, 0, zeroName), STG_E_DOCFILECORRUPT},
        {"name with a control character", record(1, 0, entry("a\nb", VT_UI4, {0, 0, 0, 0})), STG_E_DOCFILECORRUPT},
        {"a name twice", record(1, 0, kCx + kCx), STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        // The byte in front makes the starting position 1, so a reader that rewinds to 0 on
        // failure is caught.
        MemoryStream s(Bytes{'x'} + c.bytes);
        s.seek(1);
        NamedValues v;
        // Put in beforehand to show that a failed read does not clear or partly fill the list.
        v.setUInt32("kept", 5);
        EXPECT_EQ(NamedValues::read(s, &v), c.expected) << c.name;
        EXPECT_EQ(s.position(), 1u) << c.name;
        EXPECT_EQ(v.uint32("kept"), 5u) << c.name;
    }
}

TEST(NamedValues, EveryCutOfAValidRecordIsRefused)
{
    NamedValues v;
    v.setUInt32("_cx", 600);
    v.setUInt32("_cy", 400);
    MemoryStream whole;
    ASSERT_EQ(v.write(whole), S_OK);
    // The record is 12 + 14 + 14 = 40 bytes, so this tries the lengths 0 to 39, with cuts inside
    // the header, the names, the lengths and the data.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        MemoryStream cut(Bytes(whole.bytes().begin(), whole.bytes().begin() + std::ptrdiff_t(n)));
        NamedValues out;
        EXPECT_TRUE(FAILED(NamedValues::read(cut, &out))) << n << " bytes";
        EXPECT_EQ(cut.position(), 0u);
    }
}

// A dispatch object without stream persistence, for the container helpers.
#define KYM_PERSIST_TEST_MEMBERS(X)
// An interface with no members of its own, as the list above is empty; PlainObject adds nothing to
// what DispatchImpl gives it.
KYM_DISPATCH_INTERFACE(IPlainObject, IDispatch, "{6D2C1F0A-7A43-4C9E-9B0B-1D5E2B7C4A10}", KYM_PERSIST_TEST_MEMBERS);
class PlainObject : public DispatchImpl<IPlainObject> {};

TEST(ObjectState, AnObjectWithoutStreamPersistenceHasNoState)
{
    ComPtr<PlainObject> plain = makeObject<PlainObject>();
    // Not empty, so the check after the failed save can tell that the output was left alone.
    Bytes bytes{1};
    EXPECT_EQ(saveObjectState(plain.get(), &bytes, true), E_NOINTERFACE);
    EXPECT_EQ(bytes, Bytes{1});
    EXPECT_EQ(loadObjectState(plain.get(), bytes), E_NOINTERFACE);
    // A null object or output gives E_POINTER, so a caller's mistake can be told from an object
    // that has no state to save.
    EXPECT_EQ(saveObjectState(nullptr, &bytes, true), E_POINTER);
    EXPECT_EQ(saveObjectState(plain.get(), nullptr, true), E_POINTER);
    EXPECT_EQ(loadObjectState(nullptr, bytes), E_POINTER);
}

} // namespace
} // namespace kym
