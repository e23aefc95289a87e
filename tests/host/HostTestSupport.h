// A registry of the test's own in a private folder, with the recording stand-in of the
// oscilloscope control and the PLC compiler stand-in registered in it.
#pragma once

#include "recording/RecordingControl.h"

#include "platform/registry/ClassRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kym::test {

class HostRegistry {
public:
    HostRegistry()
    {
        char tmpl[] = "/tmp/kymhost-XXXXXX";
        folder = ::mkdtemp(tmpl);
        registry = folder + "/registry.ini";
        ::setenv("KYMORIS_REGISTRY", registry.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        // The window's settings file too: never the user's own.
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::unsetenv("APPDATA");
        ::unsetenv("HOMEDRIVE");
    }
    ~HostRegistry()
    {
        ::unsetenv("KYMORIS_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void registerModule(const char* path)
    {
        auto reg = reinterpret_cast<DllRegisterServerFn>(moduleEntryPoint(path, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr) << lastModuleError();
        ASSERT_EQ(reg(), S_OK) << path;
    }
    static RecordingLog& log()
    {
        auto fn = reinterpret_cast<RecordingLogFn>(moduleEntryPoint(KYM_RECORDING_CONTROL, "kymRecordingLog"));
        return *fn();
    }

    std::string folder;
    std::string registry;
};

} // namespace kym::test
