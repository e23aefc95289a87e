/*
 * Test doubles for printing and for the modal dialogs. The answer functions push entries onto one
 * queue shared by all kinds of question. A dialog method first appends what it was asked to
 * m_shown, then calls take, which hands over the front entry or reports a failure. Because the
 * queue is shared, answers must be prepared in the exact order the questions come, across kinds.
 * The printer is a small state machine in which starting or ending something out of turn returns
 * false and changes nothing.
 */
#include "platform/ui/ScriptedUiServices.h"

#include <cstdio>
#include <cstdlib>

namespace kym {

const char* uiKindName(UiKind k)
{
    switch (k) {
    case UiKind::MessageBox: return "message box";
    case UiKind::FileOpen: return "file open dialog";
    case UiKind::FileSave: return "file save dialog";
    case UiKind::Color: return "colour dialog";
    case UiKind::Print: return "print dialog";
    }
    return "?";
}

// Pages of an earlier document stay in m_pages, so a second document on the same printer appends
// to them, while the name and the ended mark are replaced.
bool RecordingPrinter::startDoc(std::string_view docName)
{
    if (m_inDoc)
        return false;
    m_docName = std::string(docName);
    m_inDoc = true;
    m_ended = false;
    return true;
}

bool RecordingPrinter::startPage()
{
    if (!m_inDoc || m_inPage)
        return false;
    m_pages.push_back(std::make_unique<RecordingCanvas>(m_size.cx, m_size.cy));
    m_inPage = true;
    return true;
}

Canvas* RecordingPrinter::canvas()
{
    // The canvas belongs to m_pages, so the pointer stays valid after endPage and when later pages
    // make the vector grow.
    return m_inPage ? m_pages.back().get() : nullptr;
}

bool RecordingPrinter::endPage()
{
    if (!m_inPage)
        return false;
    m_inPage = false;
    return true;
}

bool RecordingPrinter::endDoc()
{
    if (!m_inDoc)
        return false;
    // A page still open is closed together with its document.
    m_inPage = false;
    m_inDoc = false;
    m_ended = true;
    return true;
}

ScriptedUiServices::ScriptedUiServices()
    : m_onFailure([](const std::string& message) {
          std::fprintf(stderr, "ScriptedUiServices: %s\n", message.c_str());
          std::abort();
      })
{
}

void ScriptedUiServices::answerMessageBox(int answer, std::string textContains)
{
    Answer a;
    a.kind = UiKind::MessageBox;
    a.id = answer;
    a.contains = std::move(textContains);
    m_answers.push_back(std::move(a));
}

void ScriptedUiServices::answerFile(std::optional<std::string> path, bool readOnly, std::string titleContains)
{
    Answer a;
    // Stored as FileOpen for save dialogs too; take maps FileSave to it.
    a.kind = UiKind::FileOpen;
    a.path = std::move(path);
    a.readOnly = readOnly;
    a.contains = std::move(titleContains);
    m_answers.push_back(std::move(a));
}

void ScriptedUiServices::answerColor(std::optional<COLORREF> color)
{
    Answer a;
    a.kind = UiKind::Color;
    a.color = color;
    m_answers.push_back(std::move(a));
}

void ScriptedUiServices::answerPrint(std::shared_ptr<Printer> printer)
{
    Answer a;
    a.kind = UiKind::Print;
    a.printer = std::move(printer);
    m_answers.push_back(std::move(a));
}

std::vector<std::string> ScriptedUiServices::shownTexts() const
{
    std::vector<std::string> out;
    for (const UiShown& s : m_shown)
        out.push_back(s.text);
    return out;
}

// Failures differ in what they leave behind: an answer of the wrong kind stays at the front and
// meets the next question too, while one whose text does not match has already been removed. The
// nullopt returns matter only with a handler that returns, as the default one aborts.
std::optional<ScriptedUiServices::Answer> ScriptedUiServices::take(UiKind kind, const std::string& subject)
{
    UiKind wanted = kind == UiKind::FileSave ? UiKind::FileOpen : kind;
    if (m_answers.empty()) {
        m_onFailure(std::string("no answer prepared for the ") + uiKindName(kind) + " \"" + subject + "\"");
        return std::nullopt;
    }
    if (m_answers.front().kind != wanted) {
        m_onFailure(std::string("the ") + uiKindName(kind) + " \"" + subject + "\" met an answer prepared for a " +
                    uiKindName(m_answers.front().kind));
        return std::nullopt;
    }
    Answer a = std::move(m_answers.front());
    m_answers.pop_front();
    if (!a.contains.empty() && subject.find(a.contains) == std::string::npos) {
        m_onFailure(std::string("the ") + uiKindName(kind) + " \"" + subject + "\" does not contain \"" + a.contains +
                    "\"");
        return std::nullopt;
    }
    return a;
}

int ScriptedUiServices::messageBox(WindowHandle owner, std::string_view text, std::string_view caption, unsigned type)
{
    UiShown s;
    s.text = std::string(text);
    s.title = std::string(caption);
    s.flags = type;
    s.owner = owner;
    m_shown.push_back(s);
    // Drops icon and default-button bits: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 0x4.
    unsigned buttons = type & MB_TYPEMASK;
    if (buttons == MB_OK)
        return IDOK;
    std::optional<Answer> a = take(UiKind::MessageBox, s.text);
    // A yes/no box has no Cancel button, so its fallback is IDNO.
    if (!a)
        return buttons == MB_YESNO ? IDNO : IDCANCEL;
    return a->id;
}

std::optional<FileDialogResult> ScriptedUiServices::fileDialog(const FileDialogRequest& r)
{
    UiKind kind = r.open ? UiKind::FileOpen : UiKind::FileSave;
    UiShown s;
    s.kind = kind;
    s.text = r.fileName;
    s.title = r.title;
    s.flags = r.flags;
    s.filter = r.filter;
    s.defaultExt = r.defaultExt;
    s.owner = r.owner;
    m_shown.push_back(s);
    std::optional<Answer> a = take(kind, r.title.empty() ? r.fileName : r.title);
    if (!a || !a->path)
        return std::nullopt;
    FileDialogResult out;
    // Only a save completes the name: "run1" with "acq" gives "run1.acq", while an open returns
    // the prepared path unchanged.
    out.path = r.open ? *a->path : withDefaultExtension(*a->path, r.defaultExt);
    out.readOnly = a->readOnly && !(r.flags & OFN_HIDEREADONLY);
    return out;
}

std::optional<COLORREF> ScriptedUiServices::colorDialog(const ColorDialogRequest& r)
{
    UiShown s;
    s.kind = UiKind::Color;
    s.flags = r.fullOpen ? 1u : 0u;
    s.color = r.initial;
    s.owner = r.owner;
    m_shown.push_back(s);
    std::optional<Answer> a = take(UiKind::Color, "colour");
    if (!a)
        return std::nullopt;
    return a->color;
}

std::shared_ptr<Printer> ScriptedUiServices::printDialog(const PrintDialogRequest& r)
{
    UiShown s;
    s.kind = UiKind::Print;
    s.owner = r.owner;
    // One bit per option: selection and print to file together give 1 | 4 = 5.
    s.flags = (r.allowSelection ? 1u : 0u) | (r.allowPageRange ? 2u : 0u) | (r.allowPrintToFile ? 4u : 0u);
    m_shown.push_back(s);
    std::optional<Answer> a = take(UiKind::Print, "print");
    if (!a)
        return nullptr;
    return a->printer;
}

void ScriptedUiServices::beginWaitCursor()
{
    ++m_waitDepth;
    ++m_waitUses;
}

void ScriptedUiServices::endWaitCursor()
{
    // A surplus end is ignored, so the depth never goes below zero; m_waitUses keeps counting
    // begins.
    if (m_waitDepth > 0)
        --m_waitDepth;
}

} // namespace kym
