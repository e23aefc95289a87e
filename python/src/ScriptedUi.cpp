// _kymoris_ui, behind kymoris.scripted_ui() and kymoris.queue_ui_answer(): automation never
// waits on a modal box. Once switched on, the process's UiServices answer every message box with its
// default button and cancel every file, colour and print dialog unless an answer was
// queued, and the controls' own dialogs answer Cancel; every message shown is kept as
// (title, text) in a list Python reads live. It lasts for the life of the process.
// GUI (importing) thread only, with the GIL held.
#include <pybind11/pybind11.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/UiServices.h"

namespace py = pybind11;
using namespace kym;

namespace {

class DefaultAnswerUi : public UiServices {
public:
    using Answer = std::variant<int, std::optional<std::string>>; // a box's answer, or a file

    std::vector<std::pair<std::string, std::string>> shown;
    std::deque<Answer> answers;

    int messageBox(WindowHandle, std::string_view text, std::string_view caption, unsigned type) override
    {
        shown.emplace_back(std::string(caption), std::string(text));
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (const int* id = std::get_if<int>(&*it)) {
                const int answer = *id;
                answers.erase(it);
                return answer;
            }
        }
        return defaultButton(type);
    }
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest&) override
    {
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (auto* path = std::get_if<std::optional<std::string>>(&*it)) {
                std::optional<std::string> p = std::move(*path);
                answers.erase(it);
                if (!p)
                    return std::nullopt;
                FileDialogResult r;
                r.path = std::move(*p);
                return r;
            }
        }
        return std::nullopt;
    }
    std::optional<COLORREF> colorDialog(const ColorDialogRequest&) override { return std::nullopt; }
    std::shared_ptr<Printer> printDialog(const PrintDialogRequest&) override { return nullptr; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}

    static int defaultButton(unsigned type)
    {
        const bool second = (type & MB_DEFBUTTON2) != 0;
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return second ? IDNO : IDYES;
        default:
            return IDOK;
        }
    }
};

DefaultAnswerUi& scripted()
{
    static DefaultAnswerUi ui;
    return ui;
}

// The live view of the messages shown: len(), [i], [a:b:c] (a list), clear(). The Python
// half makes it a full sequence.
struct UiLog {};

py::tuple message(py::ssize_t i)
{
    const auto& s = scripted().shown;
    return py::make_tuple(py::bytes(s[std::size_t(i)].first).attr("decode")("utf-8", "replace"),
                          py::bytes(s[std::size_t(i)].second).attr("decode")("utf-8", "replace"));
}

} // namespace

PYBIND11_MODULE(_kymoris_ui, m)
{
    m.doc() = "Scripted message boxes and dialogs for the kymoris automation client";
    py::class_<UiLog> log(m, "UiLog");
    log.def("__len__", [](const UiLog&) { return scripted().shown.size(); })
        .def("__getitem__",
             [](const UiLog&, py::ssize_t i) {
                 const py::ssize_t n = py::ssize_t(scripted().shown.size());
                 if (i < 0)
                     i += n;
                 if (i < 0 || i >= n)
                     throw py::index_error("no such message");
                 return message(i);
             })
        .def("__getitem__",
             [](const UiLog&, const py::slice& slice) {
                 py::ssize_t start = 0, stop = 0, step = 0, count = 0;
                 if (!slice.compute(py::ssize_t(scripted().shown.size()), &start, &stop, &step, &count))
                     throw py::error_already_set();
                 py::list out;
                 for (py::ssize_t k = 0; k < count; ++k, start += step)
                     out.append(message(start));
                 return out;
             })
        .def("clear", [](const UiLog&) { scripted().shown.clear(); })
        .def("__repr__", [](const UiLog& self) { return py::repr(py::cast(self)[py::slice(0, PY_SSIZE_T_MAX, 1)]); });

    m.def("scripted_ui", [] {
        setUiServices(&scripted());
        setControlDialogsEnabled(false);
        return UiLog{};
    });
    // A path (str) answers the next file dialog, None cancels it; an int (IDOK 1, IDCANCEL 2,
    // IDYES 6, IDNO 7) answers the next message box.
    m.def("queue_ui_answer", [](py::object answer) {
        if (answer.is_none())
            scripted().answers.emplace_back(std::optional<std::string>());
        else if (py::isinstance<py::bool_>(answer))
            throw py::type_error("queue_ui_answer takes a path, None or a message box answer (int)");
        else if (py::isinstance<py::int_>(answer))
            scripted().answers.emplace_back(answer.cast<int>());
        else
            scripted().answers.emplace_back(std::optional<std::string>(answer.cast<std::string>()));
    });
}
