// CScopeToolBar: the control's toolbar: 16 × 16 buttons in the order of toolbar resource
// 128, each with its enabled and checked state, tooltips from the commands' strings, and
// the state indicator kept at the right end. The widget (control/qt) draws what this holds
// and asks it where the indicator goes. GUI thread only.
#pragma once

#include "control/StateIndicator.h"
#include "control/ViewCommands.h"

#include "platform/ui/Geometry.h"

#include <map>

namespace kym {

class CScopeToolBar {
public:
    static constexpr int kHeight = 25;     // the control lays the toolbar out this high
    static constexpr int kButtonSize = 16; // image size
    static constexpr unsigned kResourceId = 128;
    static constexpr unsigned kToolbarId = 0xE800; // the framework's standard toolbar id

    struct ButtonState {
        bool enabled = true;
        bool checked = false;
        friend bool operator==(const ButtonState&, const ButtonState&) = default;
    };

    CScopeToolBar();

    // Commands in button order, 0 for a separator.
    static const auto& Buttons() { return kToolbarButtons; }
    bool HasButton(unsigned id) const { return m_states.count(id) != 0; }

    // What an update rule decided; returns whether anything changed.
    bool SetButtonState(unsigned id, const CommandUpdate& update);
    ButtonState GetButtonState(unsigned id) const;

    // The tooltip of a button: the command string's part after its first newline.
    static std::string TooltipText(unsigned id) { return CommandTooltip(id); }
    // The fly-by (status) text: the part before it.
    static std::string FlyByText(unsigned id) { return CommandPrompt(id); }

    // Where the indicator goes in a toolbar of this client area: its right end, 2 down.
    static Rect IndicatorRect(const Rect& client);

    // Private message 0x0A00: the indicator shows the state (and keeps the value).
    void SetIndicator(int state, std::intptr_t value) { m_indicator.SetState(state, value); }
    CStateIndicator& Indicator() { return m_indicator; }
    const CStateIndicator& Indicator() const { return m_indicator; }

private:
    std::map<unsigned, ButtonState> m_states;
    CStateIndicator m_indicator;
};

} // namespace kym
