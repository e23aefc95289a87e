// The host's string table (texts addressed by number, as the resources give them).
#pragma once

namespace kym {

namespace hostres {
enum : unsigned {
    ProjectDialogTitle = 129,
    TempTrackFileName = 130,
    TempFileError = 131,
    SaveDialogTitle = 132,
    SaveError = 133,
    Ready = 57345,
    ListEmpty = 61204,
};
} // namespace hostres

// Registers the host's table with the support library's string tables (once).
void RegisterHostStrings();
// Makes the host's compiled-in resources (picture, icon) reachable (once).
void initHostResources();

inline constexpr const char* kAppName = "Kymoris";

} // namespace kym
