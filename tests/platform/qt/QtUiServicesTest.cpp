/*
 * Drives real Qt dialogs, the wait cursor and PDF printing without a person at the screen. A
 * dialog call blocks in its own event loop, so a test first arms onNextModal and then makes the
 * call; the armed action reads the open dialog into the test's locals and closes it, and the
 * checks run on those locals after the call returns. The folder last used is static state shared
 * between tests, so a test that sets or checks it puts it back to empty. The last test covers the
 * scripted UI that answers without dialogs.
 */
#include "platform/qt/QtUiServices.h"

#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace kym {
namespace {

using test::QtTest;

// Acts on the next modal dialog once it is up (the call that shows it does not return
// before the dialog closes).
void onNextModal(std::function<void(QWidget*)> act)
{
    // The timer and the action are captured by value because onNextModal returns before the timer
    // first fires. What the action itself captures by reference must outlive the dialog call that
    // follows.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopping first keeps a later tick from running the action twice. The timer owns the
            // running lambda through its connection, so it is freed with deleteLater, once control
            // is back in an event loop, not deleted under the code being executed.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

class QtUi : public QtTest {
protected:
    QtUiServices ui;
    QWidget owner;
};

TEST_F(QtUi, MessageBoxesShowTheNamedIconAndAnswerWithTheButtonPressed)
{
    struct Row {
        const char* name;
        unsigned type;
        QMessageBox::StandardButton press;
        int expected;
        QMessageBox::Icon icon;
    } rows[] = {
        {"error ok", MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical},
        {"yes/no yes", MB_YESNO | MB_ICONEXCLAMATION, QMessageBox::Yes, IDYES, QMessageBox::Warning},
        {"yes/no no", MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question},
        {"ok/cancel cancel", MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Information},
        {"yes/no/cancel no", MB_YESNOCANCEL, QMessageBox::No, IDNO, QMessageBox::NoIcon},
        {"save all", MB_SAVEALLDISCARDCANCEL | MB_ICONQUESTION, QMessageBox::SaveAll, IDYES, QMessageBox::Question},
        {"discard", MB_SAVEALLDISCARDCANCEL | MB_ICONQUESTION, QMessageBox::Discard, IDNO, QMessageBox::Question},
        {"cancel", MB_SAVEALLDISCARDCANCEL | MB_ICONQUESTION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Question},
    };
    for (const Row& r : rows) {
        QString text, caption;
        QWidget* parent = nullptr;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        int width = 0, titleWidth = 0;
        // The box is inspected while it is open; the click comes last because it ends the box's
        // event loop and lets messageBox return.
        onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            width = box->sizeHint().width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            text = box->text();
            caption = box->windowTitle();
            parent = box->parentWidget();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            box->button(r.press)->click();
        });
        int got = ui.messageBox(qtWindow(&owner), "Unable to connect the device.", "Kymoris", r.type);
        EXPECT_EQ(got, r.expected) << r.name;
        EXPECT_EQ(text.toStdString(), "Unable to connect the device.") << r.name;
        EXPECT_EQ(caption.toStdString(), "Kymoris") << r.name;
        EXPECT_EQ(parent, &owner) << r.name;
        EXPECT_EQ(icon, r.icon) << r.name;
        // The mask drops the icon bits, leaving the button set. MB_YESNO | MB_ICONQUESTION becomes
        // MB_YESNO, which falls through to 2 buttons, as MB_OKCANCEL does.
        const unsigned kind = r.type & MB_TYPEMASK;
        EXPECT_EQ(buttons, kind == MB_OK ? 1 : kind == MB_YESNOCANCEL || kind == MB_SAVEALLDISCARDCANCEL ? 3 : 2)
            << r.name;
        // Wide enough for its title and the title bar's buttons: the window manager cuts nothing.
        EXPECT_GE(width, titleWidth + 100) << r.name;
    }
}

TEST_F(QtUi, EscapeOnAYesNoQuestionAnswersNo)
{
    // Qt turns Escape into reject(), so calling it directly stands for the key press. The box has
    // no Cancel button, so the answer has to be mapped to IDNO.
    onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->reject(); });
    EXPECT_EQ(ui.messageBox(qtWindow(&owner), "Disconnect?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST(QtNameFilters, KeepListedPatternsAndAddMissingOnes)
{
    // Descriptions and patterns alternate between bars. "Data" names no pattern, so its list is
    // appended with the semicolon turned into a space; the other two already show theirs and stay
    // as they are.
    std::vector<FileFilter> in = parseFileFilter(
        "Oscilloscope def. files (*.osc)|*.osc|Data|*.acq;*.osd|All Files (*.*)|*.*||");
    QStringList expected{"Oscilloscope def. files (*.osc)", "Data (*.acq *.osd)", "All Files (*.*)"};
    EXPECT_EQ(toQtNameFilters(in), expected);
}

TEST_F(QtUi, SaveDialogTakesFilterProposedNameAndDefaultExtension)
{
    QTemporaryDir dir;
    QStringList filters;
    QString title;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        title = dlg->windowTitle();
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    FileDialogRequest r;
    r.open = false;
    r.owner = qtWindow(&owner);
    r.title = "Save acquisition";
    r.filter = "Acquisition files (*.acq)|*.acq|All files (*.*)|*.*||";
    r.defaultExt = "acq";
    r.fileName = QDir(dir.path()).filePath("run1").toStdString();
    r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    auto got = ui.fileDialog(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->path, QDir(dir.path()).filePath("run1.acq").toStdString());
    // Filter indexes count from 1, so this is the Acquisition filter, the first pair.
    EXPECT_EQ(got->filterIndex, 1);
    EXPECT_EQ(filters, (QStringList{"Acquisition files (*.acq)", "All files (*.*)"}));
    EXPECT_EQ(title.toStdString(), "Save acquisition");
}

TEST_F(QtUi, SaveDialogsConfirmOverwritingAndStartInTheFolderLastUsed)
{
    QTemporaryDir dir;
    const QString first = QDir(dir.path()).filePath("run.txt");
    // Both start at the value the test must not end with, so an action that never ran would fail
    // the checks.
    bool confirms = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        confirms = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
        mode = dlg->acceptMode();
        // The temporary folder is new and empty, so this name raises no overwrite question that
        // would need an answer of its own.
        dlg->selectFile(first);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    FileDialogRequest r;
    r.open = false;
    r.title = "Export acquisition data";
    r.filter = "Text files (*.txt)|*.txt||";
    r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ASSERT_TRUE(ui.fileDialog(r));
    EXPECT_TRUE(confirms);
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(QtUiServices::lastFolder(), QDir(dir.path()).absolutePath().toStdString());

    // The next dialog, for a bare name, opens where the last one was confirmed.
    QString startedIn;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        startedIn = dlg->directory().absolutePath();
        dlg->reject();
    });
    FileDialogRequest open;
    open.fileName = "run1";
    EXPECT_FALSE(ui.fileDialog(open));
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    // Static state outlives the fixture; without this, later dialogs would start in a folder that
    // is deleted with dir.
    QtUiServices::setLastFolder({});
}

TEST_F(QtUi, WithoutAPrinterThePrintDialogPrintsToAPdfFileOrSaysWhyItCannot)
{
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty()) << "the test machine has no printer";
    // The PDF path is built from this folder, and as it does not exist, writing there must fail
    // later on.
    QtUiServices::setLastFolder("/nonexistent-folder-for-printing");
    QString output;
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QPrintDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        format = dlg->printer()->outputFormat();
        output = dlg->printer()->outputFileName();
        dlg->accept();
    });
    PrintDialogRequest r;
    r.owner = qtWindow(&owner);
    std::shared_ptr<Printer> printer = ui.printDialog(r);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(format, QPrinter::PdfFormat);
    EXPECT_EQ(output, QStringLiteral("/nonexistent-folder-for-printing/Graph print.pdf"));
    // The document starts even though the file cannot be created; the failure shows at the first
    // page, and lastError names the path and the system's reason.
    ASSERT_TRUE(printer->startDoc("Graph print"));
    EXPECT_FALSE(printer->startPage());
    EXPECT_EQ(printer->lastError(),
              "Cannot write /nonexistent-folder-for-printing/Graph print.pdf: No such file or directory");
    QtUiServices::setLastFolder({});
}

TEST_F(QtUi, CancelledDialogsAnswerNothing)
{
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    FileDialogRequest r;
    r.owner = qtWindow(&owner);
    EXPECT_FALSE(ui.fileDialog(r));
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(ui.colorDialog({qtWindow(&owner), RGB(1, 2, 3), true}));
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(ui.printDialog(PrintDialogRequest{qtWindow(&owner), false, false, false, 1}), nullptr);
}

TEST_F(QtUi, ColourDialogStartsAtTheInitialColour)
{
    onNextModal([](QWidget* w) { qobject_cast<QColorDialog*>(w)->accept(); });
    EXPECT_EQ(ui.colorDialog({qtWindow(&owner), RGB(0x12, 0x34, 0x56), true}), RGB(0x12, 0x34, 0x56));
}

TEST_F(QtUi, WaitCursorWhileTheObjectLives)
{
    {
        WaitCursor wait(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace kym

namespace kym {
namespace {

TEST(QtPrinter, PagesAreDrawnThroughTheCanvasIntoTheDocument)
{
    test::qtApp();
    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath("graph.pdf");
    auto qp = std::make_unique<QPrinter>(QPrinter::HighResolution);
    qp->setOutputFormat(QPrinter::PdfFormat);
    qp->setOutputFileName(path);
    std::shared_ptr<Printer> printer = makeQtPrinter(std::move(qp));
    EXPECT_EQ(printer->dpi(), 600);
    Size page = printer->pageSize();
    // At 600 dots per inch 4000 dots are about 6.7 inches, so the height of an A4 or Letter page
    // passes with room for margins.
    EXPECT_GT(page.cy, 4000);
    // There is no canvas before a page is open, so it is fetched again inside each page.
    EXPECT_EQ(printer->canvas(), nullptr);
    ASSERT_TRUE(printer->startDoc("Graph print"));
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(printer->startPage());
        Canvas* c = printer->canvas();
        ASSERT_NE(c, nullptr);
        c->selectPen(Pen::solid(RGB(0, 0, 0), 5));
        c->rectangle({0, 0, page.cx, page.cy / 4 * 3});
        c->selectFont(Font::stockVariable().enlarged(4, 4));
        c->textOut(100, page.cy / 4 * 3 + 100, "t/div : 1.000");
        ASSERT_TRUE(printer->endPage());
    }
    ASSERT_TRUE(printer->endDoc());
    EXPECT_FALSE(printer->endDoc());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after Page keeps the page tree's /Type /Pages entry from being counted,
    // leaving the two pages drawn.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

TEST(ScopedScriptedUi, UnexpectedQuestionFailsTheTestWithItsText)
{
    // The macro swallows the expected failure and itself fails if there is none or its text lacks
    // the question. The first scripted UI is gone before the second one is installed.
    EXPECT_NONFATAL_FAILURE(
        {
            test::ScopedScriptedUi scripted;
            uiServices().messageBox({}, "Overwrite Acquisition1.acq?", "", MB_YESNO | MB_ICONQUESTION);
        },
        "Overwrite Acquisition1.acq?");
    test::ScopedScriptedUi scripted;
    scripted.ui.answerMessageBox(IDYES);
    EXPECT_EQ(uiServices().messageBox({}, "Overwrite?", "", MB_YESNO), IDYES);
    EXPECT_EQ(scripted.ui.shownTexts(), std::vector<std::string>{"Overwrite?"});
}

} // namespace
} // namespace kym
