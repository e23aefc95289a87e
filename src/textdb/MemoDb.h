// Field tables of the text database: how each field of a record structure is named,
// typed and placed, and the conversion between field text and the bytes of a record.
// CMemoDb holds a pointer to a static table; it is immutable after Init and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kym {

enum MemoDbType : int {
    kMemoNone = 0,   // no such field
    kMemoInt = 1,    // int32
    kMemoReal = 2,   // IEEE double
    kMemoText = 3,   // zero-terminated characters, at most size - 1 of them
};

// One field of a record structure, in file order.
struct MEMODB_REC {
    const char* name;
    MemoDbType type;
    uint32_t size;    // text capacity in bytes; 0 for numbers
    uint32_t offset;  // byte position inside the record structure
};

class CMemoDb {
public:
    void Init(const MEMODB_REC* table, unsigned count) {
        m_table = table;
        m_count = count;
    }

    unsigned NumFields() const { return m_count; }
    MemoDbType FieldType(unsigned field) const { return field < m_count ? m_table[field].type : kMemoNone; }
    const char* FieldName(unsigned field) const { return field < m_count ? m_table[field].name : ""; }
    uint32_t FieldSize(unsigned field) const { return field < m_count ? m_table[field].size : 0; }

    // Converts text into the field: an integer must be a whole decimal int32 (optional
    // sign), a real a whole finite decimal number; a text is copied and cut to its
    // capacity. False, with the record unchanged, when the text does not convert.
    bool SetField(std::string_view text, void* record, unsigned field) const;
    bool SetField(const char* text, void* record, unsigned field) const {
        return SetField(std::string_view(text ? text : ""), record, field);
    }

    // The field as text: "%d" for integers, the shortest round-trip text for reals, the
    // characters for texts. Empty for an unknown field.
    std::string GetString(const void* record, unsigned field) const;

private:
    const MEMODB_REC* m_table = nullptr;
    unsigned m_count = 0;
};

} // namespace kym
