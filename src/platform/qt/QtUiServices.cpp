/*
 * Answers message, file, colour and print requests with modal Qt dialogs, and turns the QPrinter
 * of an accepted print dialog into a Printer that draws through a QtCanvas. A print job runs
 * startDoc, then startPage, drawing on canvas() and endPage for each page, then endDoc; calls out
 * of that order return false or null. The painter opens with the first page and closes in endDoc.
 * File dialogs and the PDF name offered for printing share one remembered folder, held for the
 * whole process.
 */
#include "platform/qt/QtUiServices.h"

#include "platform/qt/QtCanvas.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPrinter>

namespace kym {

namespace {

// Pages are composed in one bitmap of the whole page: 600 dpi keeps an A4 page near
// 140 MB where the 1200 dpi of file output would need four times that.
constexpr int kMaxPrintDpi = 600;

// The printer a print dialog returned; the document starts with the first page.
class QtPrinter : public Printer {
public:
    explicit QtPrinter(std::unique_ptr<QPrinter> p) : m_printer(std::move(p)) {}
    // A job dropped halfway is still finished here, so the pages drawn so far are sent; without an
    // open document this does nothing.
    ~QtPrinter() override { endDoc(); }

    std::string name() const override { return m_printer->printerName().toStdString(); }
    Size pageSize() const override
    {
        QRect r = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
        return {r.width(), r.height()};
    }
    int dpi() const override { return m_printer->resolution(); }
    bool startDoc(std::string_view docName) override
    {
        // One document at a time. Nothing is opened yet: the painter waits for the first page, so
        // the name set here is in place when the job begins.
        if (m_inDoc)
            return false;
        m_printer->setDocName(toQString(docName));
        m_inDoc = true;
        m_pages = 0;
        return true;
    }
    bool startPage() override
    {
        if (!m_inDoc || m_inPage)
            return false;
        // No canvas means this is the document's first page: opening the painter already gives
        // that page, and newPage() here would leave a blank one in front.
        if (!m_canvas) {
            // A file that cannot be written is said with the system's reason (the painter
            // would only fail).
            if (m_printer->outputFormat() == QPrinter::PdfFormat) {
                QFile file(m_printer->outputFileName());
                const bool existed = file.exists();
                // Append opens the file without emptying it, so this test leaves an existing PDF
                // as it was; a file that only the test created is removed again.
                if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    m_error = "Cannot write " + m_printer->outputFileName().toStdString() + ": " +
                              file.errorString().toStdString();
                    return false;
                }
                file.close();
                if (!existed)
                    file.remove();
            }
            // Text on paper keeps its size on screen: the stock font grows with the resolution.
            m_canvas = std::make_unique<QtCanvas>(m_printer.get(), m_printer->resolution() / 96.0);
            if (!m_canvas->painter().isActive()) {
                m_canvas.reset();
                m_error = "The printer \"" + m_printer->printerName().toStdString() + "\" did not accept the job.";
                return false;
            }
        } else if (!m_printer->newPage()) {
            return false;
        }
        m_inPage = true;
        ++m_pages;
        return true;
    }
    Canvas* canvas() override { return m_inPage ? m_canvas.get() : nullptr; }
    std::string lastError() const override { return m_error; }
    bool endPage() override
    {
        if (!m_inPage)
            return false;
        // Only closes the page for drawing. The page break comes with the next startPage, so the
        // last page is not followed by an empty one.
        m_inPage = false;
        return true;
    }
    bool endDoc() override
    {
        if (!m_inDoc)
            return false;
        m_inPage = false;
        m_inDoc = false;
        m_canvas.reset(); // ends the painter, which sends the document
        return true;
    }

private:
    // Declared before m_canvas so that it is destroyed after it: the painter must end while its
    // printer still exists.
    std::unique_ptr<QPrinter> m_printer;
    // Kept from the first page to endDoc, across page breaks; its scale is the resolution over 96,
    // so 600 dpi gives 6.25.
    std::unique_ptr<QtCanvas> m_canvas;
    bool m_inDoc = false;
    bool m_inPage = false;
    int m_pages = 0;
    std::string m_error;
};

} // namespace

std::shared_ptr<Printer> makeQtPrinter(std::unique_ptr<QPrinter> printer)
{
    if (!printer)
        return nullptr;
    // Lowered before the QtPrinter exists, because page size and canvas scale are both taken from
    // the resolution. 1200 dpi becomes 600; 300 stays 300.
    if (printer->resolution() > kMaxPrintDpi)
        printer->setResolution(kMaxPrintDpi);
    return std::make_shared<QtPrinter>(std::move(printer));
}

namespace {

QString captionOr(std::string_view caption)
{
    if (!caption.empty())
        return toQString(caption);
    QString app = QGuiApplication::applicationDisplayName();
    return app.isEmpty() ? QStringLiteral("Kymoris") : app;
}

} // namespace

// Gives one entry per filter in the same order, which fileDialog relies on when it turns the
// chosen entry into a filter number.
QStringList toQtNameFilters(const std::vector<FileFilter>& filters)
{
    QStringList out;
    for (const FileFilter& f : filters) {
        QString patterns;
        for (const std::string& p : f.patterns)
            patterns += (patterns.isEmpty() ? "" : " ") + toQString(p);
        QString desc = toQString(f.description).trimmed();
        int open = desc.lastIndexOf('(');
        // Compares the text in the last parentheses with the patterns joined by spaces. In "Text
        // (*.txt)" the parenthesis is at 5 of 12 characters, so mid(6, 5) yields *.txt and the
        // description is kept; plain "Text" becomes "Text (*.txt)".
        bool listed = open >= 0 && desc.endsWith(')') &&
                      desc.mid(open + 1, desc.size() - open - 2).replace(';', ' ').simplified() == patterns;
        out << (listed ? desc : desc + " (" + patterns + ")");
    }
    return out;
}

int QtUiServices::messageBox(WindowHandle owner, std::string_view text, std::string_view caption, unsigned type)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    // Pairs the button shown with the id returned. The order counts: the second entry is the
    // default under MB_DEFBUTTON2, and the last is the answer to Escape.
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_SAVEALLDISCARDCANCEL:
        choices = {{QMessageBox::SaveAll, IDYES}, {QMessageBox::Discard, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox box(icon, captionOr(caption), toQString(text), QMessageBox::NoButton, toWidget(owner));
    // A box narrower than its title has the title cut by the window manager: it is made as
    // wide as the title with room for the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    std::size_t def = (type & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[def].button);
    // Escape answers as the platform's: Cancel when there is one, No for Yes/No, else OK.
    box.setEscapeButton(choices.back().button);
    box.exec();
    auto clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices) {
        if (c.button == clicked)
            return c.id;
    }
    // Reached when the clicked button is none of the choices; the answer is then the same as for
    // Escape.
    return choices.back().id;
}

namespace {
std::string& lastFolderText()
{
    static std::string folder;
    return folder;
}
} // namespace

std::string QtUiServices::lastFolder() { return lastFolderText(); }
void QtUiServices::setLastFolder(const std::string& folder) { lastFolderText() = folder; }

std::optional<FileDialogResult> QtUiServices::fileDialog(const FileDialogRequest& r)
{
    QFileDialog dlg(toWidget(r.owner));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(r.open && (r.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setWindowTitle(r.title.empty() ? (r.open ? QStringLiteral("Open") : QStringLiteral("Save As")) : toQString(r.title));
    if (!r.open && !(r.flags & OFN_OVERWRITEPROMPT))
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    std::vector<FileFilter> filters = parseFileFilter(r.filter);
    QStringList names = toQtNameFilters(filters);
    if (!names.isEmpty())
        dlg.setNameFilters(names);
    if (!r.defaultExt.empty())
        dlg.setDefaultSuffix(toQString(r.defaultExt));
    const bool nameHasFolder = r.fileName.find_first_of("/\\") != std::string::npos;
    // A proposed name with its own folder wins over the remembered one, and a remembered folder
    // that no longer exists is passed over.
    if (!nameHasFolder && !lastFolderText().empty() && QFileInfo(toQString(lastFolderText())).isDir())
        dlg.setDirectory(toQString(lastFolderText()));
    if (!r.fileName.empty())
        dlg.selectFile(toQString(r.fileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    FileDialogResult out;
    out.path = dlg.selectedFiles().front().toStdString();
    // Stored only after a confirmed dialog, for opening and saving alike, so cancelling leaves the
    // folder unchanged.
    lastFolderText() = QFileInfo(dlg.selectedFiles().front()).absolutePath().toStdString();
    // Filters count from 1: the third entry has index 2 and gives 3. An entry not found gives -1 +
    // 1 = 0, which is raised to 1.
    out.filterIndex = static_cast<int>(names.indexOf(dlg.selectedNameFilter())) + 1;
    if (out.filterIndex < 1)
        out.filterIndex = 1;
    return out;
}

std::optional<COLORREF> QtUiServices::colorDialog(const ColorDialogRequest& r)
{
    // Qt's colour dialog always shows its custom-colour part: it is always fully open.
    QColorDialog dlg(toQColor(r.initial), toWidget(r.owner));
    dlg.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQColor(dlg.selectedColor());
}

std::shared_ptr<Printer> QtUiServices::printDialog(const PrintDialogRequest& r)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setCopyCount(std::max(1, r.copies));
    // Without any printer, printing to a PDF file is the one way to print: offer it, chosen
    // (before the dialog is made, which takes its file from the printer).
    const bool noPrinter = QPrinterInfo::availablePrinterNames().isEmpty();
    if (noPrinter) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        const QString folder = lastFolderText().empty() ? QDir::homePath() : toQString(lastFolderText());
        printer->setOutputFileName(QDir(folder).filePath(QStringLiteral("Graph print.pdf")));
    }
    QPrintDialog dlg(printer.get(), toWidget(r.owner));
    QAbstractPrintDialog::PrintDialogOptions opts;
    if (r.allowSelection)
        opts |= QAbstractPrintDialog::PrintSelection;
    if (r.allowPageRange)
        opts |= QAbstractPrintDialog::PrintPageRange;
    // With no printer the file option is offered even if the request did not ask for it, as the
    // dialog would have nothing else to print to.
    if (r.allowPrintToFile || noPrinter)
        opts |= QAbstractPrintDialog::PrintToFile;
    opts |= QAbstractPrintDialog::PrintShowPageSize;
    dlg.setOptions(opts);
    if (dlg.exec() != QDialog::Accepted)
        return nullptr;
    return makeQtPrinter(std::move(printer));
}

void QtUiServices::beginWaitCursor()
{
    // Qt stacks override cursors, so nested begin and end calls pair up and the wait cursor stays
    // until the outermost end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUiServices::endWaitCursor()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace kym
