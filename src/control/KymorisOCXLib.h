// The oscilloscope control's automation interfaces (library KYMORISOCXLib 1.0): the dispatch
// interface _DKymorisOCX, the event interface _DKymorisOCXEvents (no members), and the ids of
// the library, the control class and its property page. Containers include this header to
// call the control by DISPID or through the function table; both keep the declared order.
// Apartment-threaded: call the control from the thread that created it.
#pragma once

#include "platform/automation/Automation.h"

#include <cstdint>

namespace kym {

// The type library's identity. The module uses it in three places that must agree: registering the
// library, removing it, and the control's class entry, which ties the class to the library. A
// changed value would leave entries of an earlier registration behind, since unregistration looks
// for the present one.
inline constexpr Guid LIBID_KYMORISOCXLib = Guid::make("{422F600E-5A49-41A1-A4A8-D546E4A013B8}");
// Names the control in its class entry, in the choice of class factory, in the category marks and
// in the persistence object, which is constructed with it. Containers store this id in their
// documents to create the control again, so it has to stay the same from build to build.
inline constexpr Guid CLSID_KymorisOCX = Guid::make("{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}");
// Given to the persistence object as the control's one property page. A container creates the page
// by this id, so the class factory and the registration must both know it.
inline constexpr Guid CLSID_KymorisOCXPropPage = Guid::make("{F8B7D5F0-834D-425C-80D4-54E4D55D4147}");
// The readable name a script passes to create the control; registration ties it to
// CLSID_KymorisOCX. By COM custom the trailing 1 is the version of the class. Scripts carry the
// whole text, so a change to it breaks them.
inline constexpr const char* kKymorisOCXProgId = "KYMORISOCX.KymorisOCXCtrl.1";
// Registered for the page, whose class entry is filled field by field in propPageClass instead of
// by the helper the control uses.
inline constexpr const char* kKymorisOCXPropPageProgId = "KYMORISOCX.KymorisOCXPropPage.1";

// A write to a property that cannot be written (the framework's "set not supported").
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = makeHResult(0x800A017Cu);

// BOOL results and values cross as VT_BOOL; the control itself keeps BOOL (int) values.
// Extensions after the table start at DISPID 47; see docs/oscilloscope-control.md.
#define KYM_DKYMORISOCX_MEMBERS(X)                                              \
    X(PROPERTY, 1, ViewToolbar, bool, ())                                       \
    X(PROPERTY, 2, LastError, std::int32_t, ())                                 \
    X(PROPGET, 3, Connected, bool, ())                                          \
    X(PROPGET, 4, AcqRunning, bool, ())                                         \
    X(PROPERTY, 5, HZoomRatio, double, ())                                      \
    X(PROPERTY, 6, VZoomRatio, double, ())                                      \
    X(PROPERTY, 7, ScaleLock, bool, ())                                         \
    X(PROPERTY, 8, SamplesNum, double, ())                                      \
    X(PROPERTY, 9, SamplesTime, double, ())                                     \
    X(PROPERTY, 10, TriggerSignal, BSTR, ())                                    \
    X(PROPERTY, 11, TriggerLevel, double, ())                                   \
    X(PROPERTY, 12, TriggerSlope, std::int16_t, ())                             \
    X(PROPERTY, 13, TriggerDelayTime, double, ())                               \
    X(PROPGET, 14, Graph, IDispatch*, ())                                       \
    X(PROPGET, 15, AcquisitionsNum, std::int32_t, ())                           \
    X(PROPERTY, 16, CurrentAcquisition, BSTR, ())                               \
    X(PROPGET, 17, DefinitionsFile, BSTR, ())                                   \
    X(METHOD, 18, OpenDefFile, bool, (BSTR fileName, std::int32_t flag))        \
    X(METHOD, 19, NewAcquisition, bool, (BSTR acqName))                         \
    X(METHOD, 20, LoadAcquisition, bool, (BSTR fileName))                       \
    X(METHOD, 21, SaveAcquisition, bool, (BSTR fileName))                       \
    X(METHOD, 22, PrintGraph, void, ())                                         \
    X(METHOD, 23, HZoomIn, void, ())                                            \
    X(METHOD, 24, HZoomOut, void, ())                                           \
    X(METHOD, 25, VZoomIn, void, (VARIANT track))                               \
    X(METHOD, 26, VZoomOut, void, (VARIANT track))                              \
    X(METHOD, 27, ZoomFit, void, ())                                            \
    X(METHOD, 28, GraphProperties, void, ())                                    \
    X(METHOD, 29, ConnectDev, bool, (std::int32_t on, BSTR strConfig))         \
    X(METHOD, 30, ConnectionSettings, void, ())                                 \
    X(METHOD, 31, AcquisitionProperties, void, ())                              \
    X(METHOD, 32, StartAcquisition, bool, ())                                   \
    X(METHOD, 33, ArmTrigger, bool, ())                                         \
    X(METHOD, 34, AddSignal, bool, (BSTR signName))                             \
    X(METHOD, 35, RemoveSignal, bool, (BSTR signName))                          \
    X(METHOD, 36, CloseAcquisition, bool, ())                                   \
    X(METHOD, 37, CloseAllAcquisition, bool, ())                                \
    X(METHOD, 38, SplitTracks, void, ())                                        \
    X(METHOD, 39, ViewMeasBars, void, ())                                       \
    X(METHOD, 40, ViewAcquisitionPoints, void, ())                              \
    X(METHOD, 41, ViewGrid, void, ())                                           \
    X(METHOD, 42, UndoLastZoom, void, ())                                       \
    X(METHOD, 43, PrevZoomExists, bool, ())                                     \
    X(PROPGET, 44, AcquisitionName, BSTR, (std::int32_t idx))                   \
    X(PROPERTY, 45, AcquisitionUserData, std::int32_t, (BSTR name))             \
    X(METHOD, 46, ReloadAcquisition, bool, ())                                  \
    X(PROPGET, 47, IndicatorState, std::int32_t, ())                            \
    X(METHOD, 48, ExportAcquisition, bool, (BSTR fileName))                     \
    X(METHOD, 49, ExportCsv, bool, (BSTR fileName))                             \
    X(METHOD, 50, ExportMat, bool, (BSTR fileName))                             \
    X(METHOD, 51, ExportPicture, bool, (BSTR fileName, std::int32_t width, std::int32_t height)) \
    X(METHOD, 52, StartRepeat, bool, ())                                        \
    X(METHOD, 53, StopAcquisition, bool, ())                                    \
    X(PROPGET, 54, RepeatCount, std::int32_t, ())                               \
    X(PROPGET, 55, Repeating, bool, ())                                         \
    X(PROPERTY, 56, RepeatKeepsCaptures, bool, ())                              \
    X(PROPERTY, 57, ReferenceAcquisition, BSTR, ())                             \
    X(PROPGET, 60, UnsavedAcquisitions, std::int32_t, ())                       \
    X(METHOD, 61, SaveAllAcquisitions, bool, ())                                \
    X(METHOD, 62, ConfirmUnsaved, bool, ())                                     \
    X(PROPGET, 63, Connection, BSTR, ())                                        \
    X(PROPGET, 64, AcquisitionFile, BSTR, ())                                   \
    X(METHOD, 65, ExportMeasurements, bool, (BSTR fileName))
// Expands the table into the interface. An entry gives kind, DISPID, name, type and arguments;
// PROPERTY stands for a getter and a setter, PROPGET for a getter alone. A new member belongs at
// the end with an id not yet taken: put in earlier, it would shift the function-table slots of the
// members after it and break containers already built. The ids may have gaps, as between 57 and
// 60.
KYM_DISPATCH_INTERFACE(_DKymorisOCX, IDispatch, "{35656D33-8A9E-4B25-B366-8655CF42D61E}", KYM_DKYMORISOCX_MEMBERS);

// The members' DISPIDs by name (kConnected, kAddSignal, ...), for containers that call the
// control through IDispatch::Invoke.
namespace ocxdispid {
// Turns a table entry into an enumerator and drops its kind, type and arguments: the entry for
// AddSignal becomes kAddSignal = 34, with the comma that parts it from the next. Names and ids
// come from the same table as the interface, so the two cannot drift apart.
#define KYM_DKYMORISOCX_DISPID(kind, id, name, type, args) k##name = id,
// Unscoped, so a constant passes to Invoke as a DISPID without a cast. A property has one constant
// for reading and writing; the flags given to Invoke tell the two apart. Two entries with the same
// id would still compile here, as enumerators may share a value.
enum : DISPID { KYM_DKYMORISOCX_MEMBERS(KYM_DKYMORISOCX_DISPID) };
#undef KYM_DKYMORISOCX_DISPID
} // namespace ocxdispid

// The control fires no events; containers learn its state by reading properties.
#define KYM_DKYMORISOCXEVENTS_MEMBERS(X)
// Built from an empty table, so it adds nothing to IDispatch, yet it has an interface id of its
// own that containers can name.
KYM_DISPATCH_INTERFACE(_DKymorisOCXEvents, IDispatch, "{54DF3D49-2327-41EC-823F-34BDF2B43B43}",
                       KYM_DKYMORISOCXEVENTS_MEMBERS);

} // namespace kym
