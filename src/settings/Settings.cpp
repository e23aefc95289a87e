/*
 * Finds the per-user settings path and reads and writes the "Settings" keys of the application
 * profile. Nothing but the path is cached: each read goes to the profile again, and values outside
 * the accepted range are replaced on reading, so callers get usable numbers even from a
 * hand-edited profile.
 */
#include "settings/Settings.h"

#include "platform/profile/Profile.h"
#include "platform/sys/SysServices.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>

namespace kym {

std::string ComputeIniPath() {
    std::string folder;
    if (auto appData = getEnv("APPDATA", 259)) {
        folder = *appData + "\\";
    } else {
        auto path = getEnv("HOMEPATH");
        auto drive = getEnv("HOMEDRIVE");
        // Both variables are needed; with only one set the folder stays empty and the result is
        // the bare file name.
        if (path && drive) folder = *drive + *path + "\\";
    }
    return folder + kSettingsFileName;
}

const std::string& IniPath() {
    // The first call fixes the path for the life of the process, and C++ makes that initialisation
    // safe between threads. Later changes to the environment are not seen.
    static const std::string path = ComputeIniPath();
    return path;
}

std::string ReadLastDoc() { return ProfileReadString(kAppProfile, "Settings", "LastDoc"); }

bool WriteLastDoc(const std::string& path) {
    return WritePrivateProfileString("Settings", "LastDoc", path.c_str(), kAppProfile);
}

std::string ReadDevConfString() { return ProfileReadString(kAppProfile, "Settings", "DevConfString"); }

bool WriteDevConfString(const std::string& conf) {
    return WritePrivateProfileString("Settings", "DevConfString", conf.c_str(), kAppProfile);
}

unsigned ReadMemReadDelay() {
    int ms = GetPrivateProfileInt("Settings", "MemReadDelay", kDefaultMemReadDelay, kAppProfile);
    return unsigned(ms < 0 ? kDefaultMemReadDelay : ms);
}

TrackListLayout ReadTrackListLayout() {
    TrackListLayout layout;
    layout.height = std::max(0, GetPrivateProfileInt("Settings", "TrackListHeight", 0, kAppProfile));
    char buf[512] = {};
    GetPrivateProfileString("Settings", "TrackListColumns", "", buf, sizeof buf, kAppProfile);
    std::string_view text(buf);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int w = 0;
        // When an item has no leading number or overflows, from_chars leaves w at 0, so the column
        // keeps its place: "120,,x,-5" gives 120, 0, 0, 0. A trailing comma adds no column.
        std::from_chars(item.data(), item.data() + item.size(), w);
        layout.columns.push_back(std::max(0, w));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return layout;
}

bool WriteTrackListLayout(const TrackListLayout& layout) {
    std::string columns;
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
        columns += (i ? "," : "") + std::to_string(layout.columns[i]);
    const bool a = WritePrivateProfileString("Settings", "TrackListHeight", std::to_string(layout.height).c_str(), kAppProfile);
    // Written even if the height failed, because both results are taken before they are combined.
    const bool b = WritePrivateProfileString("Settings", "TrackListColumns", columns.c_str(), kAppProfile);
    return a && b;
}

int ReadLinkRetries() {
    const int n = GetPrivateProfileInt("Settings", "LinkRetries", kDefaultLinkRetries, kAppProfile);
    return n < 0 ? kDefaultLinkRetries : n;
}

// Only the value 1 turns it on; any other number reads as false.
bool ReadRepeatKeep() { return GetPrivateProfileInt("Settings", "RepeatKeep", 0, kAppProfile) == 1; }

bool WriteRepeatKeep(bool keep) {
    return WritePrivateProfileString("Settings", "RepeatKeep", keep ? "1" : "0", kAppProfile);
}

} // namespace kym
