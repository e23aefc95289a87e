/*
 * Checks file filter parsing, default extensions, dialogs answered from a script, and a printer
 * that keeps its pages. A scripted test queues its answers first and then calls the dialogs, which
 * take them in order and record what they were asked. A question without a fitting answer goes to
 * the failure handler and gets a refusing result such as IDNO.
 */
#include "platform/ui/ScriptedUiServices.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

// Descriptions and pattern lists alternate between the bars, and semicolons part the patterns,
// with blanks around them dropped. An empty entry ends the list, so "A|*.a||B|*.b||" yields A
// alone.
TEST(FileFilter, ParsesThePlatformsFilterStrings)
{
    struct Row {
        const char* name;
        const char* filter;
        std::vector<FileFilter> expected;
    } rows[] = {
        {"definitions", "Oscilloscope def. files (*.osc)|*.osc|All Files (*.*)|*.*||",
         {{"Oscilloscope def. files (*.osc)", {"*.osc"}}, {"All Files (*.*)", {"*.*"}}}},
        {"several patterns", "Data (*.acq;*.osd)|*.acq; *.osd||", {{"Data (*.acq;*.osd)", {"*.acq", "*.osd"}}}},
        {"no closing bars", "Text files (*.txt)|*.txt", {{"Text files (*.txt)", {"*.txt"}}}},
        {"stops at the empty entry", "A|*.a||B|*.b||", {{"A", {"*.a"}}}},
        {"description without patterns dropped", "A|*.a|B", {{"A", {"*.a"}}}},
        {"empty", "", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(parseFileFilter(r.filter), r.expected) << r.name;
}

TEST(FileFilter, DefaultExtensionOnlyForNamesWithoutOne)
{
    // Only a dot in the last path component counts as an extension, after either kind of slash:
    // "/home/u/my.dir/run1" still gets ".acq". A different extension, as in "run1.txt", is kept.
    struct Row {
        const char* name;
        const char* ext;
        const char* expected;
    } rows[] = {
        {"run1", "acq", "run1.acq"},
        {"run1.acq", "acq", "run1.acq"},
        {"run1.txt", "acq", "run1.txt"},
        {"/home/u/my.dir/run1", "acq", "/home/u/my.dir/run1.acq"},
        {"C:\\data.d\\run1", "acq", "C:\\data.d\\run1.acq"},
        {"run1", "", "run1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(withDefaultExtension(r.name, r.ext), r.expected) << r.name;
}

class Scripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failures are collected instead of failing the test at once, so a test can demand one as
        // well as rule it out.
        ui.setFailureHandler([this](const std::string& m) { failures.push_back(m); });
    }
    FileDialogRequest openRequest(std::string title, unsigned flags = 0)
    {
        FileDialogRequest r;
        r.owner = owner;
        r.title = std::move(title);
        r.flags = flags;
        return r;
    }
    ScriptedUiServices ui;
    std::vector<std::string> failures;
    // Only passed along and compared with what was recorded, so no window needs to exist behind
    // it.
    WindowHandle owner{reinterpret_cast<void*>(0x1234)};
};

TEST_F(Scripted, AnswersInOrderAndRecordsEveryText)
{
    auto printer = std::make_shared<RecordingPrinter>(400, 300);
    // The second argument must occur in the text shown. The MB_OK box below needs no answer and
    // returns IDOK by itself, which leaves this IDYES for the question containing "go on".
    ui.answerMessageBox(IDYES, "go on");
    ui.answerFile("/tmp/run1", false, "Save");
    ui.answerColor(RGB(1, 2, 3));
    ui.answerPrint(printer);

    EXPECT_EQ(ui.messageBox(owner, "Unable to connect the device.", "Kymoris", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(ui.messageBox(owner, "Identifiers differ: go on?", "Kymoris", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    FileDialogRequest save{.open = false, .owner = owner, .title = "Save acquisition", .filter = "Acquisition (*.acq)|*.acq||",
                           .defaultExt = "acq", .fileName = "run1", .flags = OFN_OVERWRITEPROMPT};
    auto file = ui.fileDialog(save);
    ASSERT_TRUE(file);
    // The scripted path has no extension, so the request's defaultExt is appended just as for a
    // typed name.
    EXPECT_EQ(file->path, "/tmp/run1.acq");
    EXPECT_EQ(ui.colorDialog({.owner = owner, .initial = RGB(0, 0, 0), .fullOpen = true}), RGB(1, 2, 3));
    EXPECT_EQ(ui.printDialog({.owner = owner}), printer);

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ui.pendingAnswers(), 0u);
    // Five entries for four queued answers, because the plain OK box is recorded too.
    ASSERT_EQ(ui.shown().size(), 5u);
    EXPECT_EQ(ui.shown()[0].text, "Unable to connect the device.");
    EXPECT_EQ(ui.shown()[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(ui.shown()[1].title, "Kymoris");
    EXPECT_EQ(ui.shown()[1].owner, owner);
    EXPECT_EQ(ui.shown()[2].kind, UiKind::FileSave);
    EXPECT_EQ(ui.shown()[2].filter, "Acquisition (*.acq)|*.acq||");
    // The record holds the colour the dialog was opened with, not the one it answered.
    EXPECT_EQ(ui.shown()[3].color, RGB(0, 0, 0));
    EXPECT_EQ(ui.shown()[4].kind, UiKind::Print);
}

TEST_F(Scripted, UnpreparedQuestionFailsNamingItsText)
{
    EXPECT_EQ(ui.messageBox(owner, "Save changes to Acquisition1?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Save changes to Acquisition1?"), std::string::npos) << failures[0];

    // An answer of another kind does not serve a message box: the result is IDCANCEL, and the
    // failure names both the question and the kind of answer that was prepared.
    ui.answerColor(RGB(9, 9, 9));
    EXPECT_EQ(ui.messageBox(owner, "Overwrite?", "", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("Overwrite?"), std::string::npos);
    EXPECT_NE(failures[1].find("colour dialog"), std::string::npos);

    // The kind fits here but the text does not contain "Disconnect", so the queued IDYES is not
    // given out.
    ui.answerMessageBox(IDYES, "Disconnect");
    EXPECT_EQ(ui.messageBox(owner, "Delete acquisition?", "", MB_YESNO), IDNO);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[2].find("Delete acquisition?"), std::string::npos);

    EXPECT_FALSE(ui.fileDialog(openRequest("Open definitions file")));
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_NE(failures[3].find("Open definitions file"), std::string::npos);
}

TEST_F(Scripted, CancelledDialogsAnswerNothing)
{
    // An empty value is an answer in its own right, the user's cancel. It must therefore raise no
    // failure, unlike a dialog for which nothing was queued.
    ui.answerFile(std::nullopt);
    ui.answerColor(std::nullopt);
    ui.answerPrint(nullptr);
    EXPECT_FALSE(ui.fileDialog(openRequest("Open")));
    EXPECT_FALSE(ui.colorDialog({.owner = owner}));
    EXPECT_EQ(ui.printDialog({.owner = owner}), nullptr);
    EXPECT_TRUE(failures.empty());
}

TEST_F(Scripted, ReadOnlyBoxOnlyWhenShown)
{
    ui.answerFile("/d/a.osc", true);
    ui.answerFile("/d/a.osc", true);
    EXPECT_TRUE(ui.fileDialog(openRequest("Open", 0))->readOnly);
    // With the box hidden the user could not have ticked it, so the scripted true is dropped.
    EXPECT_FALSE(ui.fileDialog(openRequest("Open", OFN_HIDEREADONLY))->readOnly);
}

TEST_F(Scripted, WaitCursorNests)
{
    {
        WaitCursor outer(ui);
        WaitCursor inner(ui);
        // The depth falls back to 0 when both objects leave the scope, while the count of uses
        // stays at 2.
        EXPECT_EQ(ui.waitCursorDepth(), 2);
    }
    EXPECT_EQ(ui.waitCursorDepth(), 0);
    EXPECT_EQ(ui.waitCursorUses(), 2);
}

TEST_F(Scripted, InstalledServicesAreTheProcesss)
{
    setUiServices(&ui);
    EXPECT_EQ(&uiServices(), &ui);
    // Null brings back the process's default services. It also has to happen before the fixture
    // ends, or the global would go on pointing at the destroyed ui.
    setUiServices(nullptr);
    EXPECT_NE(&uiServices(), &ui);
    EXPECT_NE(dynamic_cast<ScriptedUiServices*>(&uiServices()), nullptr);
}

TEST(RecordingPrinter, KeepsEveryPage)
{
    RecordingPrinter p(200, 100);
    // A canvas exists only between startPage and endPage, so drawing code must fetch it after each
    // startPage.
    EXPECT_EQ(p.canvas(), nullptr);
    ASSERT_TRUE(p.startDoc("Graph print"));
    ASSERT_TRUE(p.startPage());
    ASSERT_NE(p.canvas(), nullptr);
    EXPECT_EQ(p.canvas()->size(), (Size{200, 100}));
    p.canvas()->fillRect({0, 0, 10, 10}, RGB(0, 0, 0));
    ASSERT_TRUE(p.endPage());
    // No page is open any more, so this call is refused and adds nothing: one page is counted
    // below.
    EXPECT_FALSE(p.endPage());
    ASSERT_TRUE(p.endDoc());
    EXPECT_EQ(p.docName(), "Graph print");
    ASSERT_EQ(p.pages().size(), 1u);
    // (9, 9) is the inner corner of the filled 10 by 10 square. Pages stay readable after endDoc.
    EXPECT_EQ(p.pages()[0]->pixel(9, 9), RGB(0, 0, 0));
    EXPECT_EQ(p.pages()[0]->calls(CanvasOp::FillRect).size(), 1u);
}

} // namespace
} // namespace kym
