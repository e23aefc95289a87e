// The device library's settings dialog: serial port (with the system's description,
// /dev/serial/by-id names and USB maker, product and serial number), baud, parity, data
// and stop bits, node address and reply timeout. Main (GUI) thread only.
#pragma once

#include "device/DevComm.h"
#include "device/DevConfig.h"
#include "device/DevManager.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QSpinBox;

namespace kym {

class CDevConfigDlg : public QDialog {
public:
    CDevConfigDlg(const DevConfig& current, const std::vector<SerialPortInfo>& ports, QWidget* parent = nullptr);

    // The configuration string the fields describe; empty when they do not make one.
    std::string ConfString() const;

    QComboBox* portBox() const { return m_port; }
    QComboBox* baudBox() const { return m_baud; }
    QComboBox* parityBox() const { return m_parity; }
    QComboBox* dataBitsBox() const { return m_dataBits; }
    QComboBox* stopBitsBox() const { return m_stopBits; }
    QSpinBox* nodeBox() const { return m_node; }
    QSpinBox* timeoutBox() const { return m_timeout; }

private:
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_stopBits = nullptr;
    QSpinBox* m_node = nullptr;
    QSpinBox* m_timeout = nullptr;
};

// A port as the dialog lists it: "/dev/ttyUSB0 - USB-Serial (Maker Adapter, SN 42)".
std::string DescribePort(const SerialPortInfo& port);

// Makes CDevComm::Config open this dialog. Without a display (no QApplication, or the
// offscreen and minimal platforms) Config then changes nothing.
void RegisterDevConfigDialog();
// The dialog as CDevComm::Config calls it (what RegisterDevConfigDialog installs).
DevConfigDialog QtDevConfigDialog();

} // namespace kym
