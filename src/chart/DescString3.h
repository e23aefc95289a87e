// DescString3: one user string, a text placed at a fixed position over the chart.
// Plain value holder; the chart repaints when it changes one itself. Single-threaded.
#pragma once

#include "chart/ChartDefs.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kym {

class DescString3 {
public:
    DescString3() = default;
    virtual ~DescString3() = default;
    DescString3(const DescString3&) = delete;
    DescString3& operator=(const DescString3&) = delete;

    uint32_t addRef() { return ++m_refs; }
    uint32_t release()
    {
        uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    const std::u16string& string() const { return m_string; }
    void putString(std::u16string v) { m_string = std::move(v); }
    int32_t posX() const { return m_posX; }
    void putPosX(int32_t v) { m_posX = v; }
    int32_t posY() const { return m_posY; }
    void putPosY(int32_t v) { m_posY = v; }
    // 1 top-left, 2 from the right, 3 from the bottom, 4 from both; others draw as 1.
    int16_t align() const { return m_align; }
    void putAlign(int16_t v) { m_align = v; }
    OleColor color() const { return m_color; }
    void putColor(OleColor v) { m_color = v; }

private:
    std::atomic<uint32_t> m_refs{1};
    std::u16string m_string;
    int32_t m_posX = 0;
    int32_t m_posY = 0;
    int16_t m_align = 1;
    OleColor m_color = 0;
};

} // namespace kym
