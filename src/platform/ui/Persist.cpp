/*
 * Turns named values into a binary record and back, and carries an object's saved state in and out
 * as a plain byte vector. NamedValues::write builds the whole record in a buffer and hands it to
 * MemoryStream in one Write; read parses into a temporary and hands it over only after the last
 * value has passed. Values enter a record through set(), whose checks make them fit the format's
 * length fields. saveObjectState and loadObjectState put a temporary MemoryStream between the
 * caller's bytes and the object's IPersistStreamInit.
 */
#include "platform/ui/Persist.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kym {

namespace {

constexpr std::uint8_t kSignature[4] = {'K', 'Y', 'P', 'V'};
// Signature 4, major 2, minor 2, body length 4; the values start at this offset.
constexpr std::size_t kHeaderSize = 12;

bool validName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    // Bytes from 0x80 up fail whether char is signed or not: they are negative and fail the first
    // test, or too large for the second.
    return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Emits the low byte first whatever the host's byte order: 0x0102 in 2 bytes gives 02 01. Higher
// bits are dropped, so callers check the range beforehand.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Good for at most 4 bytes, the width of the result; the caller makes sure they are there to read.
std::uint32_t getLe(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

} // namespace

HRESULT MemoryStream::Write(const void* data, std::size_t size) noexcept
{
    // Tested before the pointer, so an empty write succeeds even with null data.
    if (size == 0)
        return S_OK;
    if (!data)
        return E_POINTER;
    try {
        // Only a write that passes the end changes the size: 2 bytes at position 1 of a 5-byte
        // stream leave it at 5, with the last 2 bytes kept.
        if (m_pos + size > m_bytes.size())
            m_bytes.resize(m_pos + size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_bytes.data() + m_pos, data, size);
    m_pos += size;
    return S_OK;
}

HRESULT MemoryStream::Read(void* data, std::size_t size, std::size_t* read) noexcept
{
    // A short read still delivers what is left: asking for 8 with 3 remaining copies 3, moves to
    // the end and answers S_FALSE.
    const std::size_t n = std::min(size, remaining());
    if (n && !data)
        return E_POINTER;
    if (n)
        std::memcpy(data, m_bytes.data() + m_pos, n);
    m_pos += n;
    if (read)
        *read = n;
    return n == size ? S_OK : S_FALSE;
}

bool NamedValues::set(std::string_view name, VARTYPE type, std::span<const std::uint8_t> data)
{
    if (!validName(name) || data.size() > UINT32_MAX)
        return false;
    // Copied before the search, so `name` and `data` may point into this same record, even into
    // the value being replaced.
    Value v{std::string(name), type, std::vector<std::uint8_t>(data.begin(), data.end())};
    for (Value& old : m_values)
        if (old.name == name) {
            // Replacing in place keeps the value's position, and with it the order in which
            // write() emits the values.
            old = std::move(v);
            return true;
        }
    m_values.push_back(std::move(v));
    return true;
}

bool NamedValues::setUInt32(std::string_view name, std::uint32_t v)
{
    const std::uint8_t data[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return set(name, VT_UI4, data);
}

const NamedValues::Value* NamedValues::find(std::string_view name) const
{
    for (const Value& v : m_values)
        if (v.name == name)
            return &v;
    return nullptr;
}

std::optional<std::uint32_t> NamedValues::uint32(std::string_view name) const
{
    const Value* v = find(name);
    // The size needs its own test because read() accepts a VT_UI4 value with any data length, and
    // getLe would run past a shorter one.
    if (!v || v->type != VT_UI4 || v->data.size() != 4)
        return std::nullopt;
    return getLe(v->data.data(), 4);
}

std::uint64_t NamedValues::recordSize() const
{
    std::uint64_t n = kHeaderSize;
    // Name length, name, type, data length, data. A 4-byte value named "Size" takes 1 + 4 + 2 + 4
    // + 4 = 15, so alone it makes a record of 27 bytes.
    for (const Value& v : m_values)
        n += 1 + v.name.size() + 2 + 4 + v.data.size();
    return n;
}

HRESULT NamedValues::write(MemoryStream& stream) const noexcept
{
    const std::uint64_t body = recordSize() - kHeaderSize;
    // The sum is kept in 64 bits so that a body too long for the 4-byte length field is refused
    // here instead of being cut.
    if (body > UINT32_MAX)
        return E_INVALIDARG;
    try {
        std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
        out.reserve(std::size_t(recordSize()));
        putLe(out, kFormatMajor, 2);
        putLe(out, kFormatMinor, 2);
        putLe(out, body, 4);
        for (const Value& v : m_values) {
            out.push_back(std::uint8_t(v.name.size()));
            out.insert(out.end(), v.name.begin(), v.name.end());
            putLe(out, v.type, 2);
            putLe(out, v.data.size(), 4);
            out.insert(out.end(), v.data.begin(), v.data.end());
        }
        return stream.Write(out.data(), out.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT NamedValues::read(MemoryStream& stream, NamedValues* out) noexcept
{
    if (!out)
        return E_POINTER;
    const std::size_t start = stream.position();
    const std::uint8_t* p = stream.bytes().data() + start;
    const std::size_t avail = stream.remaining();
    // With 4 to 11 bytes the signature can already be judged, which tells foreign data from a
    // truncated record; fewer than 4 bytes count as truncated.
    if (avail < kHeaderSize)
        return avail >= 4 && std::memcmp(p, kSignature, 4) != 0 ? STG_E_INVALIDHEADER : STG_E_READFAULT;
    if (std::memcmp(p, kSignature, 4) != 0)
        return STG_E_INVALIDHEADER;
    const std::uint32_t major = getLe(p + 4, 2);
    if (major > kFormatMajor)
        return STG_E_OLDDLL;
    if (major < kFormatMajor)
        return STG_E_OLDFORMAT;
    const std::uint32_t body = getLe(p + 8, 4);
    if (body > avail - kHeaderSize)
        return STG_E_READFAULT;
    try {
        NamedValues result;
        const std::uint8_t* q = p + kHeaderSize;
        const std::uint8_t* end = q + body;
        while (q < end) {
            const std::size_t nameLen = *q++;
            // The 6 bytes are the type and data length after the name. Comparing with the bytes
            // left, before moving q, keeps the pointer inside the body.
            if (std::size_t(end - q) < nameLen + 6)
                return STG_E_DOCFILECORRUPT;
            const std::string_view name(reinterpret_cast<const char*>(q), nameLen);
            q += nameLen;
            const auto type = VARTYPE(getLe(q, 2));
            const std::uint32_t dataLen = getLe(q + 2, 4);
            q += 6;
            if (std::size_t(end - q) < dataLen)
                return STG_E_DOCFILECORRUPT;
            // set() would quietly replace a repeated name, so duplicates are caught first. Past
            // this test set() has no reason to refuse, and its result is not looked at.
            if (!validName(name) || result.find(name))
                return STG_E_DOCFILECORRUPT;
            result.set(name, type, std::span<const std::uint8_t>(q, dataLen));
            q += dataLen;
        }
        *out = std::move(result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    stream.seek(start + kHeaderSize + body);
    return S_OK;
}

HRESULT saveObjectState(IUnknown* object, std::vector<std::uint8_t>* bytes, bool clearDirty) noexcept
{
    if (!object || !bytes)
        return E_POINTER;
    ComPtr<IPersistStreamInit> persist = queryInterface<IPersistStreamInit>(object);
    if (!persist)
        return E_NOINTERFACE;
    MemoryStream stream;
    const HRESULT hr = persist->Save(&stream, clearDirty);
    if (FAILED(hr))
        return hr;
    try {
        *bytes = stream.bytes();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Passes on Save's own success code, which need not be S_OK.
    return hr;
}

HRESULT loadObjectState(IUnknown* object, std::span<const std::uint8_t> bytes) noexcept
{
    if (!object)
        return E_POINTER;
    ComPtr<IPersistStreamInit> persist = queryInterface<IPersistStreamInit>(object);
    if (!persist)
        return E_NOINTERFACE;
    try {
        // The stream owns its bytes, so the borrowed span is copied; if that fails, Load is not
        // called.
        MemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return persist->Load(&stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kym
