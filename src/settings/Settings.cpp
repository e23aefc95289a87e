#include "settings/Settings.h"

#include "platform/profile/Profile.h"
#include "platform/sys/SysServices.h"

#include <mutex>

namespace kym {

std::string ComputeIniPath() {
    std::string folder;
    if (auto appData = getEnv("APPDATA", 259)) {
        folder = *appData + "\\";
    } else {
        auto path = getEnv("HOMEPATH");
        auto drive = getEnv("HOMEDRIVE");
        if (path && drive) folder = *drive + *path + "\\";
    }
    return folder + kSettingsFileName;
}

const std::string& IniPath() {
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

int ReadLinkRetries() {
    const int n = GetPrivateProfileInt("Settings", "LinkRetries", kDefaultLinkRetries, kAppProfile);
    return n < 0 ? kDefaultLinkRetries : n;
}

} // namespace kym
