/*
 * Runs message boxes, file, colour and print dialogs, the wait cursor and the printer through the
 * UI services, and checks both what Qt is given and what the caller gets back. A modal dialog
 * blocks its caller, so a dialog test first arms a timer that will answer it and then makes the
 * call; in the other order the call would wait for ever. The printer test reads back the PDF it
 * wrote. The last test replaces the services with scripted answers, so no dialog appears.
 */
#include "platform/qt/QtUiServices.h"

#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QPrinter>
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
    // On the heap, because it has to outlive this function. It looks for a modal widget every 5 ms
    // until it finds one.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before acting, so events handled during the action cannot set it off again.
            // It is deleted later because its own signal is still being handled.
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
    // A row pairs the button to press with the answer expected, and the icon flag with the icon Qt
    // should show.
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
    };
    for (const Row& r : rows) {
        QString text, caption;
        QWidget* parent = nullptr;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // Copies what it sees into the locals, since the box may be gone once the call returns.
        // Capturing by reference works because the call below does not return before the box
        // closes.
        onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            parent = box->parentWidget();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            // Comes last, because the click closes the box.
            box->button(r.press)->click();
        });
        int got = ui.messageBox(qtWindow(&owner), "Unable to connect the device.", "Kymoris", r.type);
        EXPECT_EQ(got, r.expected) << r.name;
        EXPECT_EQ(text.toStdString(), "Unable to connect the device.") << r.name;
        EXPECT_EQ(caption.toStdString(), "Kymoris") << r.name;
        EXPECT_EQ(parent, &owner) << r.name;
        EXPECT_EQ(icon, r.icon) << r.name;
        // The mask drops the icon bits and leaves the kind of buttons: one for OK, three for
        // yes/no/cancel, and two for the other kinds in the table.
        EXPECT_EQ(buttons, (r.type & MB_TYPEMASK) == MB_OK ? 1 : (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? 3 : 2)
            << r.name;
    }
}

TEST_F(QtUi, EscapeOnAYesNoQuestionAnswersNo)
{
    // Escape rejects a Qt dialog. This box has no Cancel button, so the answer has to be No.
    onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->reject(); });
    EXPECT_EQ(ui.messageBox(qtWindow(&owner), "Disconnect?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST(QtNameFilters, KeepListedPatternsAndAddMissingOnes)
{
    // Texts and patterns alternate between the bars, and a double bar ends the list.
    std::vector<FileFilter> in = parseFileFilter(
        "Oscilloscope def. files (*.osc)|*.osc|Data|*.acq;*.osd|All Files (*.*)|*.*||");
    // Two texts already show their pattern and stay as they are. "Data" does not, so it gets
    // "(*.acq *.osd)", with a blank in place of the semicolon.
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
        // Called by name because accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    FileDialogRequest r;
    r.open = false;
    r.owner = qtWindow(&owner);
    r.title = "Save acquisition";
    r.filter = "Acquisition files (*.acq)|*.acq|All files (*.*)|*.*||";
    r.defaultExt = "acq";
    // Proposed without an extension, so the .acq in the result must come from defaultExt. The
    // folder is new and empty, so there is nothing to overwrite and no second question.
    r.fileName = QDir(dir.path()).filePath("run1").toStdString();
    r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    auto got = ui.fileDialog(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->path, QDir(dir.path()).filePath("run1.acq").toStdString());
    // The index counts from 1, so this is the first filter.
    EXPECT_EQ(got->filterIndex, 1);
    EXPECT_EQ(filters, (QStringList{"Acquisition files (*.acq)", "All files (*.*)"}));
    EXPECT_EQ(title.toStdString(), "Save acquisition");
}

TEST_F(QtUi, CancelledDialogsAnswerNothing)
{
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    FileDialogRequest r;
    r.owner = qtWindow(&owner);
    EXPECT_FALSE(ui.fileDialog(r));
    // Armed afresh for each dialog, since a timer answers one and then deletes itself.
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(ui.colorDialog({qtWindow(&owner), RGB(1, 2, 3), true}));
    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(ui.printDialog(PrintDialogRequest{qtWindow(&owner), false, false, false, 1}), nullptr);
}

TEST_F(QtUi, ColourDialogStartsAtTheInitialColour)
{
    onNextModal([](QWidget* w) { qobject_cast<QColorDialog*>(w)->accept(); });
    // The dialog is accepted untouched, so the initial colour must come back. Its three parts
    // differ, so swapped red and blue would show.
    EXPECT_EQ(ui.colorDialog({qtWindow(&owner), RGB(0x12, 0x34, 0x56), true}), RGB(0x12, 0x34, 0x56));
}

TEST_F(QtUi, WaitCursorWhileTheObjectLives)
{
    {
        WaitCursor wait(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Null means that no override cursor is left, so the one set in the block was taken back when
    // it ended.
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
    // Set up for PDF output before it is handed over, as the printer object takes ownership of it.
    auto qp = std::make_unique<QPrinter>(QPrinter::HighResolution);
    qp->setOutputFormat(QPrinter::PdfFormat);
    qp->setOutputFileName(path);
    std::shared_ptr<Printer> printer = makeQtPrinter(std::move(qp));
    EXPECT_EQ(printer->dpi(), 600);
    Size page = printer->pageSize();
    EXPECT_GT(page.cy, 4000);
    // There is no canvas before a page has started, so callers must fetch it after startPage, as
    // the loop does.
    EXPECT_EQ(printer->canvas(), nullptr);
    ASSERT_TRUE(printer->startDoc("Graph print"));
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(printer->startPage());
        Canvas* c = printer->canvas();
        ASSERT_NE(c, nullptr);
        c->selectPen(Pen::solid(RGB(0, 0, 0), 5));
        // The frame takes the upper three quarters of the page, and the text starts 100 units
        // below it.
        c->rectangle({0, 0, page.cx, page.cy / 4 * 3});
        c->selectFont(Font::stockVariable().enlarged(4, 4));
        c->textOut(100, page.cy / 4 * 3 + 100, "t/div : 1.000");
        ASSERT_TRUE(printer->endPage());
    }
    ASSERT_TRUE(printer->endDoc());
    // The document is already closed, so ending it again is refused.
    EXPECT_FALSE(printer->endDoc());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Type /Page" is part of the search, so the "/Type /Pages" entry of the
    // page tree is not counted. Two pages were drawn.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

TEST(ScopedScriptedUi, UnexpectedQuestionFailsTheTestWithItsText)
{
    // Passes if the block causes exactly one non-fatal failure whose text contains the question.
    // The scripted services in the block are gone before the next ones are made.
    EXPECT_NONFATAL_FAILURE(
        {
            test::ScopedScriptedUi scripted;
            uiServices().messageBox({}, "Overwrite Acquisition1.acq?", "", MB_YESNO | MB_ICONQUESTION);
        },
        "Overwrite Acquisition1.acq?");
    test::ScopedScriptedUi scripted;
    // The answer has to be given before the question is asked; without one the question fails the
    // test, as above.
    scripted.ui.answerMessageBox(IDYES);
    EXPECT_EQ(uiServices().messageBox({}, "Overwrite?", "", MB_YESNO), IDYES);
    EXPECT_EQ(scripted.ui.shownTexts(), std::vector<std::string>{"Overwrite?"});
}

} // namespace
} // namespace kym
