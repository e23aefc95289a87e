/*
 * Shows the exception's stored message, keeping the UI dependency out of TextDb.cpp.
 */
#include "textdb/TextDb.h"

#include "platform/ui/UiServices.h"

namespace kym {

int CTextDbException::ReportError() const {
    return uiServices().messageBox(WindowHandle{}, m_message, {}, MB_OK | MB_ICONERROR);
}

} // namespace kym
