/*
 * Shows the property page as a plain QWidget with one label, inside the parent the caller gives.
 * Create builds it, SetRect moves it, and Destroy or the destructor deletes it.
 */
#include "control/qt/PropPageQt.h"

#include "support/Support.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace kym {

namespace {

// The page's one static text (dialog template 200).
constexpr const char* kPageText = "KymorisOCX Control";

class QtPropPageWindow final : public CPropPageWindow {
public:
    ~QtPropPageWindow() override { Destroy(); }
    HRESULT Create(WindowHandle parent, const Rect& rect) override
    {
        auto* p = static_cast<QWidget*>(parent.native);
        if (!p)
            return E_INVALIDARG;
        m_page = new QWidget(p);
        m_page->setObjectName(QString::fromUtf8(GetResourceString(ctlres::PropPageCaption)));
        m_page->setWindowTitle(m_page->objectName());
        auto* label = new QLabel(QString::fromUtf8(kPageText), m_page);
        label->move(10, 10);
        // Placed before it is shown, so the page first appears where it belongs.
        SetRect(rect);
        m_page->show();
        return S_OK;
    }
    WindowHandle Handle() const override { return WindowHandle{m_page.data()}; }
    void SetRect(const Rect& r) override
    {
        if (m_page)
            m_page->setGeometry(r.left, r.top, r.width(), r.height());
    }
    // Takes the label along as a child. The QPointer turns null, so Destroy can run again from the
    // destructor.
    void Destroy() override { delete m_page.data(); }

private:
    QPointer<QWidget> m_page;
};

} // namespace

std::unique_ptr<CPropPageWindow> MakeQtPropPageWindow()
{
    return std::make_unique<QtPropPageWindow>();
}

} // namespace kym
