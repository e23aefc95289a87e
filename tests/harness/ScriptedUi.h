// Scripted UiServices for a test: installed as the process's services while the object
// lives, and any question it was not prepared for fails the running test, naming the
// question's text.
#pragma once

#include "platform/ui/ScriptedUiServices.h"

#include <gtest/gtest.h>

namespace kym::test {

class ScopedScriptedUi {
public:
    ScopedScriptedUi()
    {
        ui.setFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
        setUiServices(&ui);
    }
    ~ScopedScriptedUi() { setUiServices(nullptr); }
    ScopedScriptedUi(const ScopedScriptedUi&) = delete;
    ScopedScriptedUi& operator=(const ScopedScriptedUi&) = delete;

    ScriptedUiServices ui;
};

} // namespace kym::test
