#include "device/qt/DevConfigDlg.h"

#include "device/DevComm.h"
#include "platform/sys/CNum.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kym {

namespace {

constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// A current value that is not in the list selects the first item, so the order of the items sets
// the fallback: parity N, 8 data bits, 1 stop bit.
QComboBox* choice(QWidget* parent, const QStringList& items, const QString& current) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    const int at = box->findText(current);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

} // namespace

// Empty parts drop out together with their separators. With all of them present the text reads
// "/dev/serial/by-id/x (/dev/ttyUSB0) - USB-Serial [Maker Adapter, SN 42] = COM3".
std::string DescribePort(const SerialPortInfo& p) {
    std::string text = p.byIdPath.empty() ? p.path : p.byIdPath + " (" + p.path + ")";
    if (!p.description.empty())
        text += " - " + p.description;
    std::string usb = p.manufacturer;
    if (!p.product.empty())
        usb += (usb.empty() ? "" : " ") + p.product;
    if (!p.serialNumber.empty())
        usb += (usb.empty() ? "SN " : ", SN ") + p.serialNumber;
    if (!usb.empty())
        text += " [" + usb + "]";
    if (p.comNumber > 0)
        text += cformat(" = COM%d", p.comNumber);
    return text;
}

CDevConfigDlg::CDevConfigDlg(const DevConfig& current, const std::vector<SerialPortInfo>& ports, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Device configuration"));
    auto* form = new QFormLayout;

    m_port = new QComboBox(this);
    m_port->setEditable(true);
    m_port->setMinimumContentsLength(40);
    // A port that a COM number maps to keeps the number, so the string stays portable.
    for (const auto& p : ports)
        m_port->addItem(QString::fromStdString(DescribePort(p)),
                        p.comNumber > 0 ? QString::number(p.comNumber)
                                        : QString::fromStdString(p.byIdPath.empty() ? p.path : p.byIdPath));
    // The configuration's own port comes first, listed or not.
    QString own;
    // The value is built in the same form as the item data above, a bare COM number or a device
    // path, because findData compares the two. Other schemes keep their prefix, as in
    // "TCP:host:port".
    if (current.scheme == "COM")
        own = current.serial.devicePath.empty() ? QString::number(current.serial.comNumber)
                                                : QString::fromStdString(current.serial.devicePath);
    else
        own = QString::fromStdString(current.scheme + ":" + current.rest);
    const int at = m_port->findData(own);
    if (at >= 0) {
        m_port->setCurrentIndex(at);
    } else {
        // Only the label gets the "COM" prefix: COM port 3 shows as "COM3" but carries "3", like
        // the listed ports.
        m_port->insertItem(0, current.scheme == "COM" && current.serial.devicePath.empty() ? "COM" + own : own, own);
        m_port->setCurrentIndex(0);
    }
    form->addRow(QStringLiteral("Port"), m_port);

    QStringList bauds;
    for (int b : kBauds)
        bauds << QString::number(b);
    m_baud = choice(this, bauds, QString::number(current.serial.baud));
    m_baud->setEditable(true);
    form->addRow(QStringLiteral("Baud rate"), m_baud);
    m_parity = choice(this, {"N", "E", "O", "M", "S"}, QString(QChar(current.serial.parity)));
    form->addRow(QStringLiteral("Parity"), m_parity);
    m_dataBits = choice(this, {"8", "7", "6", "5"}, QString::number(current.serial.dataBits));
    form->addRow(QStringLiteral("Data bits"), m_dataBits);
    m_stopBits = choice(this, {"1", "2"}, QString::number(current.serial.stopBits));
    form->addRow(QStringLiteral("Stop bits"), m_stopBits);
    m_node = new QSpinBox(this);
    m_node->setRange(0, 255);
    m_node->setValue(current.node);
    form->addRow(QStringLiteral("Node address"), m_node);
    m_timeout = new QSpinBox(this);
    m_timeout->setRange(1, 60000);
    m_timeout->setSuffix(QStringLiteral(" ms"));
    m_timeout->setValue(current.timeoutMs);
    form->addRow(QStringLiteral("Reply timeout"), m_timeout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
}

std::string CDevConfigDlg::ConfString() const {
    // A typed-in entry has no data of its own: the text is the port.
    QString port = m_port->currentText() == m_port->itemText(m_port->currentIndex())
                       ? m_port->currentData().toString()
                       : m_port->currentText().trimmed();
    if (port.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) && !port.contains(':'))
        port = port.mid(3);
    std::string portPart;
    const std::string p = port.toStdString();
    const auto colon = p.find(':');
    if (colon != std::string::npos && p[0] != '/')
        portPart = p; // TCP:host:port, SIM:...
    else
        portPart = "COM:" + cformat("%s,%s,%s,%s,%s", p.c_str(), m_baud->currentText().toStdString().c_str(),
                                    m_parity->currentText().toStdString().c_str(),
                                    m_dataBits->currentText().toStdString().c_str(),
                                    m_stopBits->currentText().toStdString().c_str());
    const std::string text = cformat("Vexo:%d,%d#", m_node->value(), m_timeout->value()) + portPart;
    DevConfig cfg;
    return DevConfig::Parse(text, cfg) ? cfg.toString() : std::string();
}

void RegisterDevConfigDialog() { SetDevConfigDialog(QtDevConfigDialog()); }

DevConfigDialog QtDevConfigDialog() {
    return [](const std::string& current, std::string& chosen) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        DevConfig cfg;
        if (!DevConfig::Parse(current, cfg))
            DevConfig::Parse(kDevDefaultConfString, cfg);
        DevManager manager;
        CDevConfigDlg dlg(cfg, ListSerialPorts(manager), QApplication::activeWindow());
        if (dlg.exec() != QDialog::Accepted)
            return false;
        chosen = dlg.ConfString();
        return !chosen.empty();
    };
}

} // namespace kym
