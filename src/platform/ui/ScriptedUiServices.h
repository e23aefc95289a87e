// ScriptedUiServices: answers every question from a queue of prepared answers, in order,
// and records every text and title shown. A question with no prepared answer, or with an
// answer of another kind, is a failure that names the question's text: the failure handler
// gets it (tests install one that fails the test; the default prints it and aborts).
// Message boxes with only an OK button are not questions: they are recorded and answer
// IDOK without using an answer. GUI thread only.
#pragma once

#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/UiServices.h"

#include <deque>
#include <functional>

namespace kym {

enum class UiKind { MessageBox, FileOpen, FileSave, Color, Print };
const char* uiKindName(UiKind k);

struct UiShown {
    UiKind kind = UiKind::MessageBox;
    std::string text;  // message text; file dialogs: the proposed name
    std::string title; // caption or dialog title
    unsigned flags = 0;
    std::string filter;
    std::string defaultExt;
    COLORREF color = 0;
    WindowHandle owner;
};

// A printer whose pages are recording canvases (tests of printing).
class RecordingPrinter : public Printer {
public:
    RecordingPrinter(int pageWidth, int pageHeight, int dpi = 600) : m_size{pageWidth, pageHeight}, m_dpi(dpi) {}
    std::string name() const override { return "Recording printer"; }
    Size pageSize() const override { return m_size; }
    int dpi() const override { return m_dpi; }
    bool startDoc(std::string_view docName) override;
    bool startPage() override;
    Canvas* canvas() override;
    bool endPage() override;
    bool endDoc() override;

    const std::string& docName() const { return m_docName; }
    bool docEnded() const { return m_ended; }
    const std::vector<std::unique_ptr<RecordingCanvas>>& pages() const { return m_pages; }

private:
    Size m_size;
    int m_dpi;
    std::string m_docName;
    bool m_inDoc = false;
    bool m_inPage = false;
    bool m_ended = false;
    std::vector<std::unique_ptr<RecordingCanvas>> m_pages;
};

class ScriptedUiServices : public UiServices {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    ScriptedUiServices();

    // Prepared answers, used in the order given. `textContains`, when not empty, must be
    // part of the question's text (message boxes) or title (dialogs).
    void answerMessageBox(int answer, std::string textContains = {});
    void answerFile(std::optional<std::string> path, bool readOnly = false, std::string titleContains = {});
    void answerColor(std::optional<COLORREF> color);
    void answerPrint(std::shared_ptr<Printer> printer); // nullptr: the user cancels

    std::size_t pendingAnswers() const { return m_answers.size(); }
    const std::vector<UiShown>& shown() const { return m_shown; }
    std::vector<std::string> shownTexts() const;
    int waitCursorDepth() const { return m_waitDepth; }
    int waitCursorUses() const { return m_waitUses; }
    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

    int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, unsigned type) override;
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest& request) override;
    std::optional<COLORREF> colorDialog(const ColorDialogRequest& request) override;
    std::shared_ptr<Printer> printDialog(const PrintDialogRequest& request) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;

private:
    struct Answer {
        UiKind kind = UiKind::MessageBox;
        int id = 0;
        std::optional<std::string> path;
        bool readOnly = false;
        std::optional<COLORREF> color;
        std::shared_ptr<Printer> printer;
        std::string contains;
    };
    // The next answer when it fits the question; nullopt after reporting the failure.
    std::optional<Answer> take(UiKind kind, const std::string& subject);

    std::deque<Answer> m_answers;
    std::vector<UiShown> m_shown;
    int m_waitDepth = 0;
    int m_waitUses = 0;
    FailureHandler m_onFailure;
};

} // namespace kym
