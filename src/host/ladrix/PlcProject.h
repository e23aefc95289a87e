// A PLC project file (".ppj") as the compiler stand-in reads it, and the definitions
// records it appends for the project's variables. Plain functions, no shared state.
#pragma once

#include "platform/sys/Status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ladrix {

struct PlcVariable {
    bool global = false;     // GLOBAL line, else TARGET
    std::string name;
    std::string iecType;     // as written (INT, REAL, BOOL, ...)
    int targetType = 0;      // target data type code
    std::uint32_t address = 0;
    int bit = 0;
    std::string description;
};

struct PlcProject {
    std::string name;
    std::vector<PlcVariable> variables;
};

// The target data type code of an IEC type name (case-insensitive), 0 when unknown.
int targetTypeOf(std::string_view iecType);

// The Status code of a project with a bad line.
inline constexpr int kProjectBadLine = 1;

// Parses a project; on the first bad line kProjectBadLine with a reason naming the line.
kym::Status parsePlcProject(std::string_view text, PlcProject& project);

// The SIGN lines for the chosen variables (target or global), numbered below the lowest
// signal number already used in `definitions`, so they never clash with its signals.
std::string signalRecords(const PlcProject& project, bool global, std::string_view definitions);

} // namespace ladrix
