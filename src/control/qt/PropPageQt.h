// The property page's window on Qt: the "General" page with its one static text.
#pragma once

#include "control/KymorisOCXPropPage.h"

namespace kym {

std::unique_ptr<CPropPageWindow> MakeQtPropPageWindow();

} // namespace kym
