// The settings dialog under the offscreen platform: what it lists and the string it makes.
#include "device/DevComm.h"
#include "device/qt/DevConfigDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One port has a stable by-id path and full adapter details, the other just a device node and a
// COM number, so both forms of description are covered.
std::vector<kym::SerialPortInfo> samplePorts() {
    kym::SerialPortInfo usb;
    usb.path = "/dev/ttyUSB0";
    usb.byIdPath = "/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0";
    usb.description = "USB-Serial Controller";
    usb.manufacturer = "Maker";
    usb.product = "Adapter";
    usb.serialNumber = "42";
    kym::SerialPortInfo builtin;
    builtin.path = "/dev/ttyS0";
    builtin.description = "16550A";
    builtin.comNumber = 1;
    return {usb, builtin};
}

// A parse failure is reported but does not stop the test, since a function that returns a value
// cannot use ASSERT.
kym::DevConfig parse(const char* text) {
    kym::DevConfig c;
    const kym::Status parsed = kym::DevConfig::Parse(text, c);
    EXPECT_TRUE(parsed.ok()) << parsed.reason;
    return c;
}

} // namespace

TEST(DevConfigDlg, ListsPortsWithTheirDescriptions) {
    // The stable path leads and the device node follows in brackets. Details a port lacks are left
    // out, as the built-in port below shows.
    EXPECT_EQ(kym::DescribePort(samplePorts()[0]),
              "/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0 (/dev/ttyUSB0) - USB-Serial Controller "
              "[Maker Adapter, SN 42]");
    EXPECT_EQ(kym::DescribePort(samplePorts()[1]), "/dev/ttyS0 - 16550A = COM1");
    kym::CDevConfigDlg dlg(parse("Vexo:0,1000#COM:1,38400,N,8,1"), samplePorts());
    ASSERT_EQ(dlg.portBox()->count(), 2); // COM1 is the listed /dev/ttyS0
    EXPECT_EQ(dlg.portBox()->currentIndex(), 1);
    EXPECT_EQ(dlg.ConfString(), "Vexo:0,1000#COM:1,38400,N,8,1");
    // No listed port is COM5, so the dialog adds an entry for it; otherwise opening and accepting
    // it would silently change the port.
    kym::CDevConfigDlg other(parse("Vexo:0,1000#COM:5,38400,N,8,1"), samplePorts());
    ASSERT_EQ(other.portBox()->count(), 3);
    EXPECT_EQ(other.portBox()->itemText(0), "COM5"); // the configuration's own port, listed first
    EXPECT_EQ(other.ConfString(), "Vexo:0,1000#COM:5,38400,N,8,1");
}

TEST(DevConfigDlg, FieldsMakeTheConfigurationString) {
    kym::CDevConfigDlg dlg(parse("Vexo:0,1000#COM:1,38400,N,8,1"), samplePorts());
    // The search goes by the data behind each entry, not its visible text, and gives -1 when
    // nothing matches.
    const int usb = dlg.portBox()->findData("/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0");
    ASSERT_GE(usb, 0); // the USB adapter, by its stable name
    dlg.portBox()->setCurrentIndex(usb);
    dlg.baudBox()->setCurrentText("115200");
    dlg.parityBox()->setCurrentText("E");
    dlg.stopBitsBox()->setCurrentText("2");
    dlg.nodeBox()->setValue(7);
    dlg.timeoutBox()->setValue(250);
    EXPECT_EQ(dlg.ConfString(), "Vexo:7,250#COM:/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0,115200,E,8,2");
    // Text typed into the box takes precedence over the entry selected before.
    dlg.portBox()->setEditText("/dev/ttyACM3");
    EXPECT_EQ(dlg.ConfString(), "Vexo:7,250#COM:/dev/ttyACM3,115200,E,8,2");
    dlg.portBox()->setEditText("not a port");
    // An unusable port makes the whole string empty; the last valid one is not kept.
    EXPECT_EQ(dlg.ConfString(), "");

    // The dialog's fields are for serial ports, but a TCP configuration comes back unchanged.
    kym::CDevConfigDlg tcp(parse("Vexo:2,500#TCP:127.0.0.1:4001"), samplePorts());
    EXPECT_EQ(tcp.ConfString(), "Vexo:2,500#TCP:127.0.0.1:4001");
}

TEST(DevConfigDlg, WithoutADisplayConfigChangesNothing) {
    kym::RegisterDevConfigDialog();
    kym::CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    dev.SetMsgOn(0);
    // Opening fails, yet the valid string is kept and reported, which gives Config something to
    // leave alone.
    dev.Init("Vexo:0,1000#COM:/dev/kym-no-such-port,38400,N,8,1");
    EXPECT_EQ(dev.Config(), 0);
    EXPECT_EQ(dev.GetConfString(), "Vexo:0,1000#COM:/dev/kym-no-such-port,38400,N,8,1");
    kym::SetDevConfigDialog(nullptr);
}

// The platform must be set before QApplication is constructed, since that is when Qt picks its
// plugin, and the application must exist while the tests make widgets. Setting it with overwrite
// keeps the caller's environment from choosing another.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
