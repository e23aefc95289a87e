// Any bytes given to the chart file reader load or fail; neither may crash.
#include "chart/ChartModel.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kym::ChartModel chart;
    chart.createCollection();
    chart.putMaxTracksNum(4);
    chart.loadText(std::string_view(reinterpret_cast<const char*>(data), size));
    chart.saveText();
    return 0;
}
