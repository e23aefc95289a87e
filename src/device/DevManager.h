// The device manager: the library's own per-user settings store, the file "ZuDevice.ini"
// in ${XDG_CONFIG_HOME:-$HOME/.config}/kymoris. It keeps the COM number mappings
// (section "Ports", key "COM<n>" = device path) and the last configuration string used
// (section "Defaults", key "ConfString") and where each port's request sequence goes on
// (section "Sequence"). Thread-safe (the profile functions are).
#pragma once

#include <string>
#include <vector>

namespace kym {

class DevManager {
public:
    // The store at its usual place, or at `file` (tests).
    DevManager();
    explicit DevManager(std::string file);

    // True when the store's folder exists or can be made and is writable.
    bool Available() const;
    const std::string& File() const { return m_file; }

    // "/dev/ttyS<n-1>" unless the store maps COM<n> elsewhere.
    std::string PortPath(int comNumber) const;
    bool MapPort(int comNumber, const std::string& path);

    std::string LastConfString() const; // empty when none
    bool RememberConfString(const std::string& conf);

    // The request sequence number a new link to `port` (a device path, "host:port") starts
    // at, so that a late reply to a request of an earlier run is not taken for the answer
    // to one of this run; -1 when none is stored (section "Sequence").
    int NextSequence(const std::string& port) const;
    bool RememberNextSequence(const std::string& port, int next);

private:
    std::string m_file;
};

// What the caller passes to Init in place of a configuration string when the manager is
// not available.
inline constexpr const char* kDevFallbackProfile = "Kymoris.ini";
// Section and key read from that file.
inline constexpr const char* kDevProfileSection = "ZuDevice";
inline constexpr const char* kDevProfileKey = "ConfString";

// One serial port as the system describes it.
struct SerialPortInfo {
    std::string path;        // "/dev/ttyUSB0"
    std::string byIdPath;    // "/dev/serial/by-id/usb-...", empty when none
    std::string description; // "USB-Serial Controller"
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    int comNumber = 0;       // the COM number that maps to it, 0 when none
};

// The serial ports found (libserialport), with their /dev/serial/by-id names.
std::vector<SerialPortInfo> ListSerialPorts(const DevManager& manager);

} // namespace kym
