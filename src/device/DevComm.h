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

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// What a link has carried since it was opened (docs/protocol.md, "Link statistics").
struct DevLinkStats {
    uint64_t requests = 0;       // request frames sent
    uint64_t replies = 0;        // replies taken as the answer to a request (error replies too)
    uint64_t repeats = 0;        // requests that repeat a request that had just failed
    uint64_t timeouts = 0;       // calls that got no complete answer in time
    uint64_t crcErrors = 0;      // replies that failed their CRC check
    uint64_t foreignReplies = 0; // frames that answered another request: late, of another node or function
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t wireMicroseconds = 0; // from the start of each request to the end of its exchange
};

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

    // How often a request that got no usable answer (no reply in time, a CRC failure, a
    // reply of another node, a malformed reply) is sent again before the call fails; 0 for
    // never. Default kDefaultRetries. Errors of the drive and a lost link are not repeated.
    static constexpr int kDefaultRetries = 3;
    void SetRetries(int retries);
    int GetRetries() const;

    DevError GetError() const;
    uint8_t GetTargetError() const; // the code of the last TargetError
    std::string GetErrorText() const;

    // The counts since the last Init (or ResetStats).
    DevLinkStats GetStats() const;
    void ResetStats();

private:
    bool checkIpa(short ipa);
    // Checks a reply's payload; false with the reason: the call fails as a BadReply.
    using ReplyCheck = std::function<bool(const std::vector<uint8_t>&, std::string&)>;
    bool exchange(uint8_t func, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply,
                  const ReplyCheck& check = {});
    bool transact(uint8_t func, const std::vector<uint8_t>& payload, std::chrono::steady_clock::time_point deadline,
                  std::vector<uint8_t>& reply);
    void failReply(const std::string& text);
    void setError(DevError e, const std::string& text);
    void resync(int budgetMs);
    void message(const std::string& text) const;
    void startSequence(const std::string& port);
    uint8_t nextSequence();
    void rememberSequence();

    // Numbers reserved in the store at a time: one store write per this many requests.
    static constexpr int kSequenceBlock = 32;

    mutable std::mutex m_mutex;
    DevManager m_manager;
    std::unique_ptr<ByteLink> m_link;
    DevConfig m_config;     // as chosen last (Init or Config): what GetPort and GetAddress report
    DevConfig m_linkConfig; // as the open link was opened with: node and timeout of every exchange
    std::string m_confString = kDevDefaultConfString;
    bool m_configValid = false;
    bool m_msgOn = true;
    bool m_success = false;
    DevError m_error = DevError::NotOpen;
    uint8_t m_targetError = 0;
    std::string m_errorText = "not initialised";
    uint8_t m_seq = 0;
    std::string m_seqPort; // the port the sequence is remembered for; empty: not remembered
    bool m_seqStarted = false;
    int m_seqReserved = 0; // numbers of the block in the store not yet used
    int m_retries = kDefaultRetries;
    DevLinkStats m_stats;
    std::vector<uint8_t> m_lastRequest; // function and payload of the last request
    bool m_lastCallFailed = false;
};

} // namespace kym
