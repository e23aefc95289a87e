/*
 * Keeps the library's settings in one profile file and lists the system's serial ports. The
 * DevManager methods hold no values of their own: they read or write sections of m_file through
 * the profile functions. ListSerialPorts joins three sources, libserialport, the by-id links and
 * the manager's COM mappings, using the resolved device path as the common key.
 */
#include "device/DevManager.h"

#include "platform/profile/Profile.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <unistd.h>

namespace kym {

namespace {

constexpr const char* kStoreName = "ZuDevice.ini";

// Resolves symbolic links, so that two names of one device compare equal. A path that cannot be
// resolved, such as a port that is not there, is returned unchanged instead of throwing.
std::string canonical(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::canonical(path, ec);
    return ec ? path : p.string();
}

} // namespace

DevManager::DevManager() : m_file(ProfileFolder() + "/" + kStoreName) {}

DevManager::DevManager(std::string file) : m_file(std::move(file)) {}

bool DevManager::Available() const {
    const std::filesystem::path folder = std::filesystem::path(m_file).parent_path();
    std::error_code ec;
    // Asking has a side effect: a missing folder is created here.
    if (!std::filesystem::is_directory(folder, ec)) {
        if (!makeOwnerFolders(folder.string()))
            return false;
    }
    // Creating a file in a folder takes both write and search permission on it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string DevManager::PortPath(int comNumber) const {
    // An empty mapping counts as none. COM numbers start at 1 and ttyS numbers at 0, so an
    // unmapped COM3 is /dev/ttyS2.
    const auto mapped = ProfileRead(m_file, "Ports", cformat("COM%d", comNumber));
    if (mapped && !mapped->empty())
        return *mapped;
    return cformat("/dev/ttyS%d", comNumber - 1);
}

bool DevManager::MapPort(int comNumber, const std::string& path) {
    // The file is rewritten (and synced) only when what it holds changes.
    const auto mapped = ProfileRead(m_file, "Ports", cformat("COM%d", comNumber));
    // An empty path asks for the mapping to be removed, which is already done when there is none.
    // Otherwise the null value below deletes the key.
    if (path.empty() ? !mapped : (mapped && *mapped == path))
        return true;
    return WritePrivateProfileString("Ports", cformat("COM%d", comNumber).c_str(), path.empty() ? nullptr : path.c_str(),
                                     m_file.c_str());
}

std::string DevManager::LastConfString() const { return ProfileReadString(m_file, "Defaults", "ConfString"); }

bool DevManager::RememberConfString(const std::string& conf) {
    if (const auto kept = ProfileRead(m_file, "Defaults", "ConfString"); kept && *kept == conf)
        return true;
    return WritePrivateProfileString("Defaults", "ConfString", conf.c_str(), m_file.c_str());
}

namespace {

// A port as a key name: the characters that end a key or start a section or comment go.
std::string sequenceKey(const std::string& port) {
    std::string key = port;
    for (char& c : key)
        if (c == '[' || c == ']' || c == '=' || c == ';' || c == ' ' || c == '\t')
            c = '_';
    return key;
}

} // namespace

int DevManager::NextSequence(const std::string& port) const {
    const auto v = ProfileRead(m_file, "Sequence", sequenceKey(port));
    if (!v || v->empty())
        return -1;
    std::size_t used = 0;
    const long n = catol(*v, &used);
    // Trailing text such as "12x" fails the length test. Missing, malformed and out-of-range
    // values all give -1, so a caller has one case to handle.
    return used == v->size() && n >= 0 && n <= 255 ? static_cast<int>(n) : -1;
}

bool DevManager::RememberNextSequence(const std::string& port, int next) {
    // Simulators on passing TCP ports would add a key each; the ports used first go first.
    constexpr std::size_t kKeep = 32;
    ProfileBatch batch(m_file);
    const std::string key = sequenceKey(port);
    auto keys = ProfileKeys(m_file, "Sequence");
    const bool known =
        std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return equalsIgnoreAsciiCase(k, key); });
    // Makes room for a new port by deleting from the front of the list. With 32 keys stored, k = 0
    // deletes one and the loop stops at 31, so the new key makes 32 again. A known port deletes
    // nothing.
    for (std::size_t k = 0; !known && keys.size() - k >= kKeep; ++k)
        WritePrivateProfileString("Sequence", keys[k].c_str(), nullptr, m_file.c_str());
    // The mask wraps 256 to 0, which keeps the stored number in the range NextSequence accepts.
    WritePrivateProfileString("Sequence", key.c_str(), cformat("%d", next & 0xFF).c_str(), m_file.c_str());
    return batch.commit();
}

std::vector<SerialPortInfo> ListSerialPorts(const DevManager& manager) {
    std::vector<SerialPortInfo> out;
    std::map<std::string, std::string> byId; // real device → by-id name
    // Without the error code, a system lacking the by-id folder would make the iterator's
    // constructor throw; with it the map just stays empty.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/serial/by-id", ec))
        byId[canonical(e.path().string())] = e.path().string();

    std::map<std::string, int> comOf;
    // emplace keeps the first entry, so the lowest COM number wins when several map to one device.
    // A device mapped solely above COM32 is listed with comNumber 0.
    for (int n = 1; n <= 32; ++n)
        comOf.emplace(canonical(manager.PortPath(n)), n);

    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) == SP_OK && ports) {
        for (int k = 0; ports[k]; ++k) {
            sp_port* p = ports[k];
            SerialPortInfo info;
            info.path = sp_get_port_name(p) ? sp_get_port_name(p) : "";
            // libserialport returns null for a text it does not have, and a std::string must not
            // be assigned null; hence the test before each copy.
            if (const char* d = sp_get_port_description(p))
                info.description = d;
            if (sp_get_port_transport(p) == SP_TRANSPORT_USB) {
                if (const char* m = sp_get_port_usb_manufacturer(p))
                    info.manufacturer = m;
                if (const char* m = sp_get_port_usb_product(p))
                    info.product = m;
                if (const char* m = sp_get_port_usb_serial(p))
                    info.serialNumber = m;
            }
            // Both maps are keyed by resolved paths, so the port's name must be resolved the same
            // way before the lookups.
            const std::string real = canonical(info.path);
            if (auto it = byId.find(real); it != byId.end())
                info.byIdPath = it->second;
            if (auto it = comOf.find(real); it != comOf.end())
                info.comNumber = it->second;
            out.push_back(std::move(info));
        }
        // Frees the ports along with the array. The texts were copied into `info`, so the result
        // does not depend on them.
        sp_free_port_list(ports);
    }
    return out;
}

} // namespace kym
