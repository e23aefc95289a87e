// CAboutBox: the About box, and at start-up the splash that closes itself after 5 s or
// at a click: the program's picture, "Version : ...", "Build : ...", the legal notice and
// the company text from the program's version data. GUI thread only.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace kym {

class CLinkStatic;

// The version data of the program (what a version resource holds).
struct CVersionInfo {
    // The text of a key ("FileVersion", "LegalCopyright", "CompanyName", ...); "" when the
    // program has no such key.
    static QString Get(const QString& key);
};

class CAboutBox : public QDialog {
public:
    CAboutBox(bool splash, int timeoutMs = 5000, QWidget* parent = nullptr);
    // Shows the box modally; `splash` closes it after 5 s or at a click.
    static void ShowAbout(bool splash, QWidget* parent = nullptr);

    bool isSplash() const { return m_splash; }
    QString versionText() const;
    QString buildText() const;
    QString legalText() const;
    QString companyText() const;
    CLinkStatic* companyLink() const { return m_company; }
    QRect pictureRect() const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    class Picture;

    bool m_splash;
    int m_timer = 0;
    Picture* m_picture = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_build = nullptr;
    QLabel* m_legal = nullptr;
    CLinkStatic* m_company = nullptr;
};

} // namespace kym
