/*
 * Checks how configuration strings and typed values are read from text, and that a serial link
 * really sets the speed it is asked for. The configuration and value tests are tables: each row
 * goes through Parse, and either the resulting fields or the refusal is compared. Valid
 * configurations are also printed again with toString, which fixes their canonical form. The
 * serial test uses a pseudo-terminal, so it needs no hardware.
 */
#include "device/DevConfig.h"
#include "device/DevValue.h"
#include "device/SerialLink.h"
#include "device/SerialBaud.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using kym::DevConfig;
using kym::DevValue;

TEST(DevConfig, ValidStringsParseAndPrintCanonically) {
    using namespace std::string_literals;
    struct Row {
        // A std::string and not a char pointer, so the rows with a NUL inside keep their full
        // length.
        std::string text;
        std::string canonical;
        int node;
        int timeout;
        const char* scheme;
    };
    // Spaces around the parts are dropped, and scheme and parity become upper case. A host that
    // contains a colon is printed in square brackets: in the unclosed "[:" row the last colon
    // splits off port 1, and the rest is wrapped as a host.
    const Row rows[] = {
        {"Vexo:0,1000#COM:1,38400,N,8,1", "Vexo:0,1000#COM:1,38400,N,8,1", 0, 1000, "COM"},
        {"Vexo:5,250#com:/dev/ttyUSB0,115200,e,7,2", "Vexo:5,250#COM:/dev/ttyUSB0,115200,E,7,2", 5, 250, "COM"},
        {"Vexo: 1 , 50 # COM: 4 ,9600,O,8,1", "Vexo:1,50#COM:4,9600,O,8,1", 1, 50, "COM"},
        {"Vexo:0,1000#TCP:127.0.0.1:5020", "Vexo:0,1000#TCP:127.0.0.1:5020", 0, 1000, "TCP"},
        {"Vexo:0,1000#TCP:[::1]:5020", "Vexo:0,1000#TCP:[::1]:5020", 0, 1000, "TCP"},
        {"Vexo:255,60000#SIM:", "Vexo:255,60000#SIM:", 255, 60000, "SIM"},
        {"Vexo:0,1000#SIM:drive.osc,speed=10", "Vexo:0,1000#SIM:drive.osc,speed=10", 0, 1000, "SIM"},
        // Every byte of a host or port text is kept, a NUL too.
        {"Vexo:0,500#TCP:[:\0x:1"s, "Vexo:0,500#TCP:[[:\0x]:1"s, 0, 500, "TCP"},
        {"Vexo:0,500#SIM:a\0b"s, "Vexo:0,500#SIM:a\0b"s, 0, 500, "SIM"},
        {"Vexo:0,500#COM:/dev/a\0b,9600,N,8,1"s, "Vexo:0,500#COM:/dev/a\0b,9600,N,8,1"s, 0, 500, "COM"},
    };
    for (const auto& r : rows) {
        DevConfig c;
        const kym::Status parsed = DevConfig::Parse(r.text, c);
        ASSERT_TRUE(parsed.ok()) << r.text << ": " << parsed.reason;
        EXPECT_EQ(c.node, r.node) << r.text;
        EXPECT_EQ(c.timeoutMs, r.timeout) << r.text;
        EXPECT_EQ(c.scheme, r.scheme) << r.text;
        EXPECT_EQ(c.toString(), r.canonical) << r.text;
    }
}

TEST(DevConfig, InvalidStringsAreRefusedWithTheReason) {
    struct Row {
        const char* text;
        const char* reasonPart;
    };
    // Node 256 is one past the highest accepted value, 255. A bare ttyUSB0 is refused while
    // /dev/ttyUSB0 is valid, and a missing timeout is reported together with the node address.
    const Row rows[] = {
        {"COM:1,38400,N,8,1", "'#'"},
        {"Modbus:0,1000#COM:1,38400,N,8,1", "protocol part"},
        {"Vexo:256,1000#COM:1,38400,N,8,1", "node address"},
        {"Vexo:0#COM:1,38400,N,8,1", "node address"},
        {"Vexo:0,0#COM:1,38400,N,8,1", "timeout"},
        {"Vexo:0,1000#COM:0,38400,N,8,1", "serial port"},
        {"Vexo:0,1000#COM:ttyUSB0,38400,N,8,1", "serial port"},
        {"Vexo:0,1000#COM:1,12000001,N,8,1", "baud"},
        {"Vexo:0,1000#COM:1,49,N,8,1", "baud"},
        {"Vexo:0,1000#COM:1,38400,X,8,1", "parity"},
        {"Vexo:0,1000#COM:1,38400,N,9,1", "data bits"},
        {"Vexo:0,1000#COM:1,38400,N,8,3", "stop bits"},
        {"Vexo:0,1000#COM:1,38400,N,8", "serial settings"},
        {"Vexo:0,1000#TCP:localhost", "TCP"},
        {"Vexo:0,1000#TCP:localhost:70000", "TCP port"},
        {"Vexo:0,1000#/dev/ttyS0", "port part"},
    };
    for (const auto& r : rows) {
        DevConfig c;
        const kym::Status parsed = DevConfig::Parse(r.text, c);
        EXPECT_EQ(parsed.code, kym::kConfigBad) << r.text;
        // Just a part of the reason is compared, so its wording may change as long as it names the
        // faulty field.
        EXPECT_NE(parsed.reason.find(r.reasonPart), std::string::npos) << r.text << " gave: " << parsed.reason;
    }
}

TEST(DevValue, ParseChecksTheTypeRange) {
    struct Row {
        uint16_t vt;
        const char* text;
        bool ok;
        DevValue expected;
    };
    // Hexadecimal is accepted, but a number must fit its type and use up the whole text: -1 is not
    // wrapped into an unsigned type, "12abc" is not cut to 12, and a decimal comma is refused.
    const Row rows[] = {
        {kym::DEV_VT_I2, "-32768", true, DevValue::I2(-32768)},
        {kym::DEV_VT_I2, "32768", false, {}},
        {kym::DEV_VT_UI2, "0xFFFF", true, DevValue::UI2(65535)},
        {kym::DEV_VT_UI2, "-1", false, {}},
        {kym::DEV_VT_UI4, "4294967295", true, DevValue::UI4(0xFFFFFFFFu)},
        {kym::DEV_VT_I4, "12abc", false, {}},
        {kym::DEV_VT_I1, "--5", false, {}},
        {kym::DEV_VT_R4, "2.5", true, DevValue::R4(2.5f)},
        {kym::DEV_VT_R8, "1e-3", true, DevValue::R8(1e-3)},
        {kym::DEV_VT_R4, "2,5", false, {}},
        {kym::DEV_VT_BOOL, "1", true, DevValue::Bool(true)},
        {kym::DEV_VT_BOOL, "2", false, {}},
    };
    for (const auto& r : rows) {
        DevValue v;
        EXPECT_EQ(DevValue::Parse(r.vt, r.text, v), r.ok) << r.text;
        // A refused row has no expected value, so v is compared only after success.
        if (r.ok) {
            EXPECT_EQ(v, r.expected) << r.text;
        }
    }
    // Names are matched in lower case and with the vt_ prefix too; an unknown name gives EMPTY.
    EXPECT_EQ(kym::DevVarTypeFromName("vt_ui2"), kym::DEV_VT_UI2);
    EXPECT_EQ(kym::DevVarTypeFromName("I3"), kym::DEV_VT_EMPTY);
}

// Rates with and without a standard constant reach the port; a pseudo-terminal keeps
// whatever it is given, so the rate read back is the one asked for.
TEST(SerialLink, TakesAnyBaudRateThePortAccepts) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. The
    // master stays open through the loop, since the slave side depends on it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Access must be granted and the pair unlocked before the slave side can be opened.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
    const std::string slave = ::ptsname(master);
    // 250000 has no standard constant; the other rates do.
    for (int baud : {38400, 115200, 250000, 460800, 921600, 1500000, 3000000}) {
        kym::SerialSettings s;
        s.devicePath = slave;
        s.baud = baud;
        const kym::OpenedLink opened = kym::SerialLink::Open(slave, s);
        ASSERT_TRUE(opened.link) << baud << ": " << opened.status.reason;
        // A second descriptor reads the speed from the terminal itself, not from what the link
        // believes it has set.
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(kym::CurrentBaud(fd), baud);
        ::close(fd);
    }
    ::close(master);
    kym::SerialSettings s;
    // /dev/null can be opened but is not a terminal, so the link is refused with a reason.
    const kym::OpenedLink refused = kym::SerialLink::Open("/dev/null", s);
    EXPECT_FALSE(refused.link);
    EXPECT_EQ(refused.status.code, kym::kLinkNotOpened);
    EXPECT_NE(refused.status.reason.find("not a serial port"), std::string::npos) << refused.status.reason;
}
