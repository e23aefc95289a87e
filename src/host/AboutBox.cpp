/*
 * Builds a fixed-size dialog of a picture, three centred labels, a link and an OK button, and
 * fills the texts from CVersionInfo and the compile time. In splash mode the same dialog loses its
 * frame and everything below the picture, and a timer is started in the constructor. The OK
 * button, a left click on the splash and the timer all end in accept(), which returns control from
 * exec() in ShowAbout().
 */
#include "host/AboutBox.h"

#include "host/HostStrings.h"
#include "host/HostVersion.h"
#include "host/LinkStatic.h"

#include "platform/qt/QtUiServices.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace kym {

namespace {

// The box is laid out in dialog units of its 8-point font: 4 horizontal units are one
// average character width, 8 vertical units one character height.
QRect dlu(const QFontMetrics& fm, int x, int y, int w, int h)
{
    // With an average character width of 6 and a height of 16 the factors are 1.5 and 2, so the
    // picture's 4, 4, 278, 177 becomes 6, 8, 417, 354 pixels.
    const double bx = fm.averageCharWidth() / 4.0;
    const double by = fm.height() / 8.0;
    return QRect(qRound(x * bx), qRound(y * by), qRound(w * bx), qRound(h * by));
}

} // namespace

QString CVersionInfo::Get(const QString& key)
{
    if (key == QLatin1String("FileVersion")) return QStringLiteral(KYM_HOST_FILE_VERSION);
    if (key == QLatin1String("ProductVersion")) return QStringLiteral(KYM_HOST_FILE_VERSION);
    if (key == QLatin1String("LegalCopyright")) return QStringLiteral(KYM_HOST_LEGAL_COPYRIGHT);
    if (key == QLatin1String("CompanyName")) return QStringLiteral(KYM_HOST_COMPANY_NAME);
    if (key == QLatin1String("ProductName")) return QStringLiteral("Kymoris");
    return {};
}

// The picture area: the program's picture stretched over the whole control.
class CAboutBox::Picture : public QWidget {
public:
    explicit Picture(QWidget* parent) : QWidget(parent)
    {
        // The picture is read from a Qt resource path, so the resources are initialised before the
        // load.
        initHostResources();
        if (!m_image.load(QStringLiteral(":/kymoris/about.jpg"), "JPG"))
            uiServices().messageBox(qtWindow(parent), "FindResource() Failed\t", "CPicture Error", MB_OK | MB_ICONERROR);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // After a failed load the image stays null; the box still opens, with its picture area
        // left unpainted.
        if (m_image.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_image);
    }

private:
    QImage m_image;
};

CAboutBox::CAboutBox(bool splash, int timeoutMs, QWidget* parent) : QDialog(parent), m_splash(splash)
{
    setWindowTitle(QStringLiteral("About"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    const QFontMetrics fm(f);
    setFixedSize(dlu(fm, 0, 0, 286, 254).size());

    m_picture = new Picture(this);
    m_picture->setGeometry(dlu(fm, 4, 4, 278, 177));
    auto label = [&](int x, int y, int w, int h) {
        auto* l = new QLabel(this);
        l->setAlignment(Qt::AlignCenter);
        // The texts may be wider than the template's fields: centre them on the field.
        QRect r = dlu(fm, x, y, w, h);
        // The label gets the full width of the box but keeps the field's centre. At 1.5 pixels per
        // unit the field at 68, 150 wide, covers pixels 102 to 326 with centre 214; the label then
        // covers 0 to 428 around the same centre.
        const int cx = r.center().x();
        r.setLeft(0);
        r.setRight(width() - 1);
        r.moveCenter(QPoint(cx, r.center().y()));
        l->setGeometry(r.adjusted(0, 0, 0, 2));
        return l;
    };
    m_version = label(91, 186, 103, 8);
    m_build = label(68, 196, 150, 8);
    m_legal = label(89, 212, 106, 8);
    m_company = new CLinkStatic(this);
    m_company->setGeometry(dlu(fm, 23, 223, 240, 8).adjusted(0, 0, 0, 2));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dlu(fm, 117, 236, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    m_version->setText(QStringLiteral("Version : %1").arg(CVersionInfo::Get(QStringLiteral("FileVersion")).replace(',', '.')));
    // These macros give the moment this source file was compiled, so the text stays the same when
    // only other files are rebuilt.
    m_build->setText(QStringLiteral("Build : %1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    m_legal->setText(CVersionInfo::Get(QStringLiteral("LegalCopyright")));
    m_company->setText(CVersionInfo::Get(QStringLiteral("CompanyName")));

    if (m_splash) {
        // No caption, and cut below the picture by the margin above it.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        const QRect p = m_picture->geometry();
        // QRect::bottom() is top + height - 1, so this is the height plus twice the top margin:
        // top 8 and height 354 give 8 + 361 + 1 = 370.
        setFixedSize(width(), p.top() + p.bottom() + 1);
        m_timer = startTimer(timeoutMs);
    }
}

void CAboutBox::ShowAbout(bool splash, QWidget* parent)
{
    CAboutBox box(splash, 5000, parent);
    box.exec();
}

QString CAboutBox::versionText() const { return m_version->text(); }
QString CAboutBox::buildText() const { return m_build->text(); }
QString CAboutBox::legalText() const { return m_legal->text(); }
QString CAboutBox::companyText() const { return m_company->text(); }
QRect CAboutBox::pictureRect() const { return m_picture->geometry(); }

void CAboutBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Clicks on the picture arrive here too, because a plain QWidget ignores mouse events and Qt
    // hands them on to the parent.
    if (m_splash && e->button() == Qt::LeftButton) {
        if (m_timer) killTimer(m_timer);
        m_timer = 0;
        accept();
        return;
    }
    QDialog::mouseReleaseEvent(e);
}

void CAboutBox::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer) {
        // Qt timers repeat until killed, so this one is stopped at its first tick.
        killTimer(m_timer);
        m_timer = 0;
        accept();
    }
}

} // namespace kym
