// CDevComm: the link to one target (drive or PLC) over a serial port, TCP or the
// in-process simulator, speaking the protocol of docs/protocol.md.
// Threading: calls may come from any thread; the caller serialises each call together
// with its GetSuccess query under its own lock (the document's link lock), so the answer
// belongs to that call. An internal mutex also keeps concurrent calls from mixing frames.
// Errors: no exceptions; every operation sets GetSuccess, and GetErrorText says why.
#pragma once

#include "device/ByteLink.h"
#include "device/DevConfig.h"
#include "device/DevManager.h"
#include "device/DevValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kym {

enum class DevError {
    None,
    NotOpen,     // no link (Init failed or never called)
    BadConfig,   // the configuration string is invalid
    OpenFailed,  // the port or host could not be opened
    LinkLost,    // the port went away or the peer closed the connection
    Timeout,     // no complete reply within the reply timeout
    BadCrc,      // a reply failed its CRC
    WrongNode,   // a reply came from another node address
    BadReply,    // a reply too short, too long or of the wrong function
    TargetError, // the target answered with an error code (GetTargetError)
    BadArgument, // the call's own arguments cannot be sent
};

// The settings dialog, supplied by the Qt part of the library (zudevice_qt). It gets the
// current configuration string and returns true with the chosen one; false when
// cancelled or when there is no display.
using DevConfigDialog = std::function<bool(const std::string& current, std::string& chosen)>;
void SetDevConfigDialog(DevConfigDialog dialog);

// Where the library's own messages go while SetMsgOn is on (default: standard error).
void SetDevMessageHandler(std::function<void(const std::string&)> handler);

class CDevComm {
public:
    CDevComm();
    // A link whose device manager store is `managerFile` (tests).
    explicit CDevComm(const std::string& managerFile);
    ~CDevComm();
    CDevComm(const CDevComm&) = delete;
    CDevComm& operator=(const CDevComm&) = delete;

    bool IsCreate() const { return true; }
    bool DevMngOk() const;

    // Opens the link described by a configuration string, or, when given the name of a
    // profile file (such as "Kymoris.ini"), by the string that file holds in section
    // "ZuDevice", key "ConfString". 1 when the link is open, 0 otherwise.
    int Init(const char* conf);
    int GetActive() const;
    // The COM number of the configuration; 0 for a device path, TCP or the simulator.
    short GetPort() const;
    void SetMsgOn(int on);
    // Opens the settings dialog; 1 when a configuration was chosen (GetConfString), else 0.
    int Config();
    std::string GetConfString() const;
    // The node address of the configuration.
    long GetAddress() const;

    // Parameter -1 stands for "none": every access to it fails without reaching the link.
    static constexpr short kNoParameter = -1;

    // The value in the target's own variant type; VT_EMPTY when the read failed.
    Variant GetPar(short ipa, long = 0, short = 0);
    // Writes a numeric variant (by-reference forms are read through); other types fail.
    void SetPar(short ipa, const VARIANT& value, long = 0, short = 0);
    // The same on the wire form, for tools and tests.
    DevValue GetParValue(short ipa);
    void SetParValue(short ipa, const DevValue& value);
    short GetParInt(short ipa, long = 0);
    // The value as a 32-bit word (an unsigned value keeps its bits).
    int32_t GetParDWord(short ipa, long = 0);
    float GetParFloat(short ipa, long = 0);
    void SetParDWord(short ipa, int32_t value, long = 0);
    int GetSuccess() const;
    // Sends `reqLen` bytes as packet command `cmd` and fills `reply` with exactly
    // `replyLen` bytes; 1 on success, 0 otherwise.
    int Packet(short cmd, const void* req, long reqLen, void* reply, long replyLen);

    DevError GetError() const;
    uint8_t GetTargetError() const; // the code of the last TargetError
    std::string GetErrorText() const;

private:
    bool checkIpa(short ipa);
    bool exchange(uint8_t func, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply);
    void setError(DevError e, const std::string& text);
    void resync(int budgetMs);
    void message(const std::string& text) const;

    mutable std::mutex m_mutex;
    DevManager m_manager;
    std::unique_ptr<ByteLink> m_link;
    DevConfig m_config;
    std::string m_confString = kDevDefaultConfString;
    bool m_configValid = false;
    bool m_msgOn = true;
    bool m_success = false;
    DevError m_error = DevError::NotOpen;
    uint8_t m_targetError = 0;
    std::string m_errorText = "not initialised";
    uint8_t m_seq = 0;
};

} // namespace kym
