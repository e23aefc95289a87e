// The class a test module registers: one member of every kind, an event source, and an
// in-place window, so that the registry, the dispatch runtime and the Python module can be
// checked against a real shared library.
#pragma once

#include "platform/automation/Automation.h"

// Each row gives kind, dispatch id, name, type and parameters. PROPERTY stands for a getter and a
// setter, while PROPGET, PROPPUT and PROPPUTREF give one accessor each; the two Peer rows
// therefore share id 7. A type other than void becomes a last output pointer, so Add takes a, b
// and a double*. Parameters of a property come before its value: get_Item takes the index first,
// and get_Span takes low before the result. A changed row needs the matching override in
// TestObject.
#define ITESTOBJECT_MEMBERS(X)                                                                    \
    X(PROPERTY, 1, Count, std::int32_t, ())                                                       \
    X(PROPERTY, 2, Name, kym::BSTR, ())                                                           \
    X(PROPERTY, 3, Ratio, double, ())                                                             \
    X(PROPERTY, 4, Enabled, kym::VARIANT_BOOL, ())                                                \
    X(PROPERTY, 5, Item, double, (std::int32_t index))                                            \
    X(PROPGET, 6, ItemCount, std::int32_t, ())                                                    \
    X(PROPGET, 7, Peer, kym::IDispatch*, ())                                                      \
    X(PROPPUTREF, 7, Peer, kym::IDispatch*, ())                                                   \
    X(PROPERTY, 8, Values, kym::VARIANT, ())                                                      \
    X(METHOD, 9, Add, double, (double a, std::int16_t b))                                         \
    X(METHOD, 10, Divide, void, (std::int32_t a, std::int32_t b, std::int32_t* quotient, std::int32_t* remainder)) \
    X(METHOD, 11, Describe, kym::BSTR, (kym::VARIANT value))                                      \
    X(METHOD, 12, Fire, void, (std::int32_t code, kym::BSTR text))                                \
    X(METHOD, 13, FireLater, void, (std::int32_t code, std::int32_t ms))                          \
    X(METHOD, 14, CreateChild, kym::IDispatch*, ())                                               \
    X(METHOD, 15, Fail, void, (std::int32_t code))                                                \
    X(METHOD, 16, Sum, double, (kym::SAFEARRAY * values))                                        \
    X(PROPGET, 17, Span, double, (double* low))                                                   \
    X(PROPPUT, 18, Preset, std::int32_t, ())
KYM_DISPATCH_INTERFACE(ITestObject, kym::IDispatch, "{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A54}", ITESTOBJECT_MEMBERS);

// TestObject passes these ids to its connection point as the plain numbers 1 and 2, so renumbering
// a row means changing Fire and onTimer as well.
#define ITESTOBJECTEVENTS_MEMBERS(X)                                                              \
    X(METHOD, 1, Changed, void, (std::int32_t code, kym::BSTR text))                              \
    X(METHOD, 2, Ticked, void, (std::int32_t code))
// The module calls this interface and a listener implements it. TestObject uses only its member
// table, to set up the connection point.
KYM_DISPATCH_INTERFACE(ITestObjectEvents, kym::IDispatch, "{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A55}",
                       ITESTOBJECTEVENTS_MEMBERS);

namespace testmodule {

// The classes, the library and the two interfaces have ids that differ only in the last two
// digits, 51 to 55, so a new one must avoid these.
inline constexpr kym::Guid CLSID_TestObject = kym::Guid::make("{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A51}");
// Registered, but the module has no class factory for it.
inline constexpr kym::Guid CLSID_TestNoFactory = kym::Guid::make("{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A52}");
inline constexpr kym::Guid LIBID_TestLib = kym::Guid::make("{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A53}");

// The versioned name is the version-independent one plus ".1", so one is a prefix of the other.
// Code that matches keys by prefix has to tell them apart.
inline constexpr const char* kProgId = "Kymoris.TestObject.1";
inline constexpr const char* kVersionIndependentProgId = "Kymoris.TestObject";
inline constexpr const char* kNoFactoryProgId = "Kymoris.TestNoFactory.1";

} // namespace testmodule
