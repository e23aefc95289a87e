// Where the control keeps its settings: the per-user settings file IniPath (trace keys,
// read only) and the application profile "KymorisOCX.ini" ("Settings", "System Ipa").
// Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace kym {

inline constexpr const char* kAppProfile = "KymorisOCX.ini";
inline constexpr const char* kSettingsFileName = "KymorisOcx.ini";
inline constexpr const char* kDefaultDevConfString = "Vexo:0,1000#COM:1,38400,N,8,1";

// "%s\" of APPDATA, else "%s%s\" of HOMEDRIVE and HOMEPATH, else nothing; then the file
// name. Computed on every call from the environment (the module computes it once).
std::string ComputeIniPath();
// The value computed at module start (TraceModuleStart), or computed now if not yet.
const std::string& IniPath();

// The application profile's "Settings" keys.
std::string ReadLastDoc();
bool WriteLastDoc(const std::string& path);
std::string ReadDevConfString(); // empty when unset
bool WriteDevConfString(const std::string& conf);
// The pause before each memory-read packet, in ms ("MemReadDelay", default 50, 0 allowed;
// a negative value counts as unset).
inline constexpr int kDefaultMemReadDelay = 50;
unsigned ReadMemReadDelay();
// How often the device link sends a request again that got no usable answer
// ("LinkRetries", default 3, 0 for never; a negative value counts as unset).
inline constexpr int kDefaultLinkRetries = 3;
int ReadLinkRetries();
// What a repeated capture does with the one before it ("RepeatKeep"): 0 (the default)
// replaces it in the current acquisition, 1 keeps each capture as a new acquisition.
bool ReadRepeatKeep();
bool WriteRepeatKeep(bool keep);

// The track list's layout the user left: its height ("TrackListHeight", 0 when unset) and
// its column widths ("TrackListColumns", comma-separated, 0 for a column not kept).
struct TrackListLayout {
    int height = 0;
    std::vector<int> columns;
};
TrackListLayout ReadTrackListLayout();
bool WriteTrackListLayout(const TrackListLayout& layout);

} // namespace kym
