// What the manager's tests share: a document that owns a real device link (the in-process
// simulated drive, a pseudo-terminal or TCP), the trace lines it writes, and a private
// settings folder.
#pragma once

#include <optional>

#include "device/DevComm.h"
#include "platform/sys/SysServices.h"
#include "settings/TraceLog.h"
#include "sim/SimTransport.h"
#include "target/OscMng.h"
#include "tests/harness/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kym::test {

namespace fs = std::filesystem;

// A document as the control's: the link and its lock, the version read kept.
class TestDoc : public COscDocIntf {
public:
    std::string path;
    std::unique_ptr<CDevComm> link;
    std::recursive_mutex lock;
    MessageWindow* window = nullptr;
    FirmwareIdentity firmware;
    std::string conf;       // what Connect(true) opens
    int connectCalls = 0;

    std::string DefinitionsPath() const override { return path; }
    std::recursive_mutex& LinkLock() override { return lock; }
    CDevComm* DevComm() override { return link.get(); }
    bool Connect(bool on, const char*) override {
        ++connectCalls;
        if (!on) {
            close();
            return true;
        }
        return !conf.empty() && open(conf);
    }
    int CheckParVersions(int nameIpa, int ver1Ipa, int ver2Ipa, uint32_t expName, int32_t expVer1,
                         int32_t expVer2) override {
        return ReadFirmwareIdentity(*this, nameIpa, ver1Ipa, ver2Ipa, FirmwareIdentity{expName, expVer1, expVer2},
                                    firmware);
    }
    MessageWindow* NotifyWindow() override { return window; }

    bool open(const std::string& configuration) {
        std::lock_guard guard(lock);
        auto dev = std::make_unique<CDevComm>();
        if (dev->Init(configuration.c_str()) != 1) {
            ADD_FAILURE() << configuration << ": " << dev->GetErrorText();
            return false;
        }
        dev->SetMsgOn(0);
        link = std::move(dev);
        return true;
    }
    void close() {
        std::lock_guard guard(lock);
        link.reset();
    }
};

// The trace lines written while it lives, read from the block as an outside viewer does.
class TraceCapture {
public:
    explicit TraceCapture(uint32_t mask = 3) : m_name("T_KYMTGT_" + std::to_string(::getpid())) {
        TraceCloseForTests();
        EXPECT_TRUE(TraceOpen(m_name.c_str(), 4096));
        TraceSetMask(mask);
        TraceSetClock(false);
    }
    ~TraceCapture() {
        TraceCloseForTests();
        SharedMemory::remove(TraceShmName(m_name.c_str()));
    }

    // Text and level of every record so far.
    std::vector<std::pair<uint32_t, std::string>> records() const {
        std::vector<std::pair<uint32_t, std::string>> out;
        const std::string obj = "/" + TraceShmName(m_name.c_str());
        const int fd = ::shm_open(obj.c_str(), O_RDONLY, 0);
        if (fd < 0) return out;
        struct stat st {};
        ::fstat(fd, &st);
        const std::size_t size = std::size_t(st.st_size);
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) return out;
        const auto* b = static_cast<const unsigned char*>(p);
        uint32_t next = 0;
        std::memcpy(&next, b + 4, 4);
        for (uint32_t i = 0; i < next; ++i) {
            const unsigned char* r = b + kTraceHeaderSize + kTraceRecordSize * i;
            uint32_t level = 0;
            std::memcpy(&level, r + 4, 4);
            const char* t = reinterpret_cast<const char*>(r + 8);
            out.emplace_back(level, std::string(t, strnlen(t, kTraceTextSize)));
        }
        ::munmap(p, size);
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto& [level, text] : records()) out.push_back(text);
        return out;
    }
    // The lines that begin with `prefix`.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& [level, text] : records())
            if (text.rfind(prefix, 0) == 0) out.push_back(text);
        return out;
    }

private:
    std::string m_name;
};

// A temporary folder that is also the per-user configuration folder (the application
// profile with "Settings" and "System Ipa" lives in it).
class TempConfig {
public:
    TempConfig() {
        char tmpl[] = "/tmp/kym-target-XXXXXX";
        EXPECT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        m_config.emplace("XDG_CONFIG_HOME", dir.string());
    }
    ~TempConfig() {
        m_config.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // The application profile of the control, KymorisOCX.ini.
    void profile(const std::string& text) const {
        fs::create_directories(dir / "kymoris");
        std::ofstream(dir / "kymoris" / "KymorisOCX.ini") << text;
    }

    fs::path dir;

private:
    std::optional<ScopedEnv> m_config;
};

} // namespace kym::test
