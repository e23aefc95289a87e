// Stream persistence of a control: IPersistStreamInit over the platform's in-memory byte
// stream, and NamedValues, the record of named values the controls write into it. A
// container saves a control's state as bytes and hands them back on a later run.
// MemoryStream and NamedValues are plain values (one thread at a time); the interfaces are
// called on the control's thread and answer result codes; no exception leaves them.
//
// Record format (all integers little-endian):
//   "KYPV"                         4 bytes, signature
//   format major, format minor     2 + 2 bytes (1, 0); a newer major is refused
//   body length N                  4 bytes, the bytes that follow
//   N bytes of values, each:
//     name length L (1-255)        1 byte
//     name                         L bytes (ASCII 0x21-0x7E, compared exactly)
//     type                         2 bytes, a variant type code (VT_UI4 = 19: 4 bytes)
//     data length D                4 bytes
//     data                         D bytes
// Names are unique within a record. read() keeps values of every type; a control ignores
// the names and types it does not use, so a newer minor version may add values.
#pragma once

#include "platform/automation/Unknown.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// A growable block of bytes with one read and write position.
class MemoryStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Writes at the position, overwriting and growing the stream. E_OUTOFMEMORY when it
    // cannot grow (nothing written then).
    HRESULT Write(const void* data, std::size_t size) noexcept;
    // Reads up to `size` bytes from the position; `read` (may be null) gets how many.
    // S_FALSE when the stream ended first.
    HRESULT Read(void* data, std::size_t size, std::size_t* read) noexcept;

    std::size_t position() const { return m_pos; }
    // Positions past the end are clamped to the end.
    void seek(std::size_t pos) { m_pos = pos < m_bytes.size() ? pos : m_bytes.size(); }
    std::size_t size() const { return m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// One record of named values (format above).
class NamedValues {
public:
    static constexpr std::uint16_t kFormatMajor = 1;
    static constexpr std::uint16_t kFormatMinor = 0;

    struct Value {
        std::string name;
        VARTYPE type = VT_EMPTY;
        std::vector<std::uint8_t> data;
    };

    // Adds the value, or replaces the one of that name. False for a name the format cannot
    // hold (empty, longer than 255, a character outside 0x21-0x7E).
    bool setUInt32(std::string_view name, std::uint32_t v);
    bool set(std::string_view name, VARTYPE type, std::span<const std::uint8_t> data);
    // The value of that name when it is a 4-byte unsigned; nothing when absent or another type.
    std::optional<std::uint32_t> uint32(std::string_view name) const;
    const Value* find(std::string_view name) const;
    const std::vector<Value>& values() const { return m_values; }

    // The bytes write() puts into a stream.
    std::uint64_t recordSize() const;
    HRESULT write(MemoryStream& stream) const noexcept;
    // Reads one record at the stream's position, which then stands after it. On failure the
    // position and `out` are left as they were: STG_E_READFAULT when the stream ends inside
    // the record, STG_E_INVALIDHEADER without the signature, STG_E_OLDDLL for a newer
    // major format, STG_E_OLDFORMAT for major 0, STG_E_DOCFILECORRUPT for values that
    // overrun the body, bad or repeated names.
    static HRESULT read(MemoryStream& stream, NamedValues* out) noexcept;

private:
    std::vector<Value> m_values;
};

struct IPersist : IUnknown {
    static constexpr Guid iid = Guid::make("{0000010C-0000-0000-C000-000000000046}");
    // The class whose objects can load what this one saves.
    virtual HRESULT GetClassID(Guid* clsid) = 0;

protected:
    ~IPersist() = default;
};

// A control's state to and from a stream. Save then Load on a new object of the same class
// gives the same state. The stream is borrowed for the call.
struct IPersistStreamInit : IPersist {
    static constexpr Guid iid = Guid::make("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    // S_OK when the state changed since it was last initialised, loaded or saved with
    // clearDirty; S_FALSE otherwise.
    virtual HRESULT IsDirty() = 0;
    // Reads the state at the stream's position. A refused stream (result codes above)
    // leaves the state and the position as they were.
    virtual HRESULT Load(MemoryStream* stream) = 0;
    // Writes the state at the stream's position; clearDirty makes IsDirty answer S_FALSE.
    virtual HRESULT Save(MemoryStream* stream, bool clearDirty) = 0;
    // The most bytes Save writes.
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
    // The state of a new object, instead of Load.
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

// For containers: an object's state as bytes and back, through its IPersistStreamInit
// (E_NOINTERFACE when it has none, E_POINTER without an object); what Save or Load answers.
HRESULT saveObjectState(IUnknown* object, std::vector<std::uint8_t>* bytes, bool clearDirty) noexcept;
HRESULT loadObjectState(IUnknown* object, std::span<const std::uint8_t> bytes) noexcept;

} // namespace kym
