// The oscilloscope control's persisted state, through the real libKymorisOCX.so created by
// class id: the version stamp 1.0 only, whatever the properties hold; setters make it dirty;
// other versions and malformed streams are refused; its one property page.
#include "control/KymorisOCXLib.h"

#include "platform/registry/ClassRegistry.h"
#include "platform/ui/Persist.h"
#include "platform/ui/PropertyPages.h"

#include <gtest/gtest.h>

#include <functional>

namespace kym {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The same id must stand behind CLSID_KymorisOCX, because the first test compares that constant
// with what GetClassID reports for a control created from this string.
constexpr const char* kControlClsid = "{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}";

ComPtr<_DKymorisOCX> newControl()
{
    return createInstance<_DKymorisOCX>(kControlClsid);
}

// Expected streams are built with the platform's own writer, so the tests compare whole records
// without spelling out the header bytes by hand.
Bytes recordOf(const NamedValues& v)
{
    MemoryStream s;
    v.write(s);
    return s.bytes();
}

// The major version sits in the upper 16 bits and the minor in the lower 16, so 0x00010007 stands
// for 1.7 and 0xFFFF0000 for 65535.0.
Bytes stamp(std::uint32_t version)
{
    NamedValues v;
    v.setUInt32("_version", version);
    return recordOf(v);
}

// A function that returns a value cannot use ASSERT_EQ, so a failed Save is recorded and whatever
// was written is still returned for the caller to compare.
Bytes saved(IPersistStreamInit* persist, bool clearDirty)
{
    MemoryStream s;
    EXPECT_EQ(persist->Save(&s, clearDirty), S_OK);
    return s.bytes();
}

TEST(KymorisOCXPersist, AnswersBothInterfacesAndOffersExactlyItsPropertyPage)
{
    ComPtr<_DKymorisOCX> ctl = newControl();
    ASSERT_TRUE(ctl);
    auto persist = ctl.as<IPersistStreamInit>();
    auto pages = ctl.as<ISpecifyPropertyPages>();
    ASSERT_TRUE(persist);
    ASSERT_TRUE(pages);
    ASSERT_TRUE(ctl.as<IPersist>());
    // COM identity: asking any interface of one object for IUnknown must give the same pointer,
    // which proves that persistence is not answered by a separate object.
    EXPECT_EQ(persist.as<IUnknown>().get(), ctl.as<IUnknown>().get());
    EXPECT_EQ(pages.as<_DKymorisOCX>().get(), ctl.get());

    Guid clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KymorisOCX);
    std::vector<Guid> list;
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].toString(), "{F8B7D5F0-834D-425C-80D4-54E4D55D4147}");
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
    // The page the control names is one a container can create.
    EXPECT_TRUE(createInstance<IDispatch>(list[0].toString()));
}

TEST(KymorisOCXPersist, TheStreamHoldsTheVersionStampOnlyWhateverTheSettersWrote)
{
    ComPtr<_DKymorisOCX> ctl = newControl();
    auto persist = ctl.as<IPersistStreamInit>();
    ASSERT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // Saving with true also clears the modified flag, so the setter loop below starts from a clean
    // control.
    const Bytes fresh = saved(persist.get(), true);
    EXPECT_EQ(fresh, stamp(0x00010000));
    std::uint64_t max = 0;
    EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
    // The reported maximum is the exact length of the record here, not just an upper bound.
    EXPECT_EQ(max, fresh.size());

    // Each setter marks the control modified; none of their values reaches the stream.
    const struct {
        const char* name;
        std::function<HRESULT()> put;
    } setters[] = {
        {"ViewToolbar", [&] { return ctl->put_ViewToolbar(false); }},
        {"HZoomRatio", [&] { return ctl->put_HZoomRatio(2.5); }},
        {"VZoomRatio", [&] { return ctl->put_VZoomRatio(3.25); }},
        {"ScaleLock", [&] { return ctl->put_ScaleLock(true); }},
    };
    // IsDirty answers S_OK for modified and S_FALSE for clean; both are success codes, so they are
    // compared exactly. Saving with false must leave the flag set, and saving with true must clear
    // it. That last step also makes the next setter prove its own effect instead of inheriting the
    // flag.
    for (const auto& s : setters) {
        ASSERT_EQ(s.put(), S_OK) << s.name;
        EXPECT_EQ(persist->IsDirty(), S_OK) << s.name;
        EXPECT_EQ(saved(persist.get(), false), fresh) << s.name;
        EXPECT_EQ(persist->IsDirty(), S_OK) << s.name;
        EXPECT_EQ(saved(persist.get(), true), fresh) << s.name;
        EXPECT_EQ(persist->IsDirty(), S_FALSE) << s.name;
    }
}

TEST(KymorisOCXPersist, SaveThenLoadRestoresNoProperty)
{
    ComPtr<_DKymorisOCX> first = newControl();
    ASSERT_EQ(first->put_HZoomRatio(4.0), S_OK);
    const Bytes state = saved(first.as<IPersistStreamInit>().get(), true);

    ComPtr<_DKymorisOCX> second = newControl();
    auto persist = second.as<IPersistStreamInit>();
    // This value is set before Load, to show that loading does not reset properties either: 7.0
    // survives, while the horizontal ratio reads 1.5 and not the 4.0 of the first control.
    ASSERT_EQ(second->put_VZoomRatio(7.0), S_OK);
    MemoryStream s(state);
    ASSERT_EQ(persist->Load(&s), S_OK);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    double h = 0, v = 0;
    second->get_HZoomRatio(&h);
    second->get_VZoomRatio(&v);
    EXPECT_EQ(h, 1.5);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(saved(persist.get(), true), state);
}

TEST(KymorisOCXPersist, OtherVersionsAndMalformedStreamsAreRefused)
{
    Bytes newerFormat = stamp(0x00010000);
    // Byte 4 belongs to the record's own format version, so this stream is refused although its
    // stamp still says 1.0.
    newerFormat[4] = 2;
    NamedValues none;
    NamedValues signedStamp;
    // Read as little-endian, these bytes are 0x00010000, the same number as the valid stamp. Only
    // the type differs, so the refusal rests on the type alone.
    signedStamp.set("_version", VT_I4, Bytes{0, 0, 1, 0});
    const Bytes valid = stamp(0x00010000);
    const struct {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"1.0", valid, S_OK},
        {"1.7, a newer minor version", stamp(0x00010007), S_OK},
        {"2.0", stamp(0x00020000), STG_E_OLDDLL},
        {"65535.0", stamp(0xFFFF0000), STG_E_OLDDLL},
        {"0.9", stamp(0x00000009), STG_E_OLDFORMAT},
        {"no stamp", recordOf(none), STG_E_DOCFILECORRUPT},
        {"a signed stamp", recordOf(signedStamp), STG_E_DOCFILECORRUPT},
        {"newer major format", newerFormat, STG_E_OLDDLL},
        {"cut short", Bytes(valid.begin(), valid.end() - 2), STG_E_READFAULT},
        {"empty", {}, STG_E_READFAULT},
        {"text", Bytes{'<', 'x', 'm', 'l', '>', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, STG_E_INVALIDHEADER},
    };
    ComPtr<_DKymorisOCX> ctl = newControl();
    auto persist = ctl.as<IPersistStreamInit>();
    for (const auto& c : cases) {
        // Load needs a modified control to show whether it clears the flag. The value repeats from
        // case to case, so the setter has to mark the control even when nothing changes.
        ASSERT_EQ(ctl->put_HZoomRatio(2.0), S_OK);
        MemoryStream s(c.bytes);
        EXPECT_EQ(persist->Load(&s), c.expected) << c.name;
        // An accepted record is consumed to its end; after a refusal the stream stands at 0 again,
        // even when part of it had to be read first.
        EXPECT_EQ(s.position(), SUCCEEDED(c.expected) ? c.bytes.size() : 0u) << c.name;
        // A refused stream leaves the control as modified as it was.
        EXPECT_EQ(persist->IsDirty(), SUCCEEDED(c.expected) ? S_FALSE : S_OK) << c.name;
    }
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, true), E_POINTER);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
}

} // namespace
} // namespace kym
