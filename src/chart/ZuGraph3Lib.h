// The chart control's automation interfaces (library ZUGRAPH3Lib 1.0): IZuGraphCtl3, ITrack3,
// ITrackCollection3, IDescString3 and the event interface _IZuGraphCtl3Events, with their
// ids. Containers include this header to call the chart through the function tables or by
// DISPID; both keep the declared order, each property's get before its put.
// Apartment-threaded: call the objects from the thread that created the control.
#pragma once

#include "platform/automation/Automation.h"

#include <cstdint>

namespace kym {

// These ids are the contract with containers: registration writes the library id and the control's
// class id into the class registry, and a container built against them finds the module by the
// same values. Changing one cuts off existing containers even though the code still builds.
inline constexpr Guid LIBID_ZUGRAPH3Lib = Guid::make("{DAA56B4F-0A38-485C-A683-B3FC2989AE8A}");
// The one class id that zuGraph3GetClassObject accepts; for another id it answers
// CLASS_E_CLASSNOTAVAILABLE.
inline constexpr Guid CLSID_ZuGraphCtl3 = Guid::make("{E41965B0-3BDC-4F58-8549-E2CE4045E322}");
// This id and the two after it name objects that the control side makes itself. They have no class
// factory and are not registered, so asking this module for one of them by class id fails.
inline constexpr Guid CLSID_DescString3 = Guid::make("{523A4412-EF7C-40A8-9824-592ECAAAB159}");
inline constexpr Guid CLSID_TrackCollection3 = Guid::make("{F13260C2-D4BA-4ACE-A3A7-EC51598F5560}");
inline constexpr Guid CLSID_Track3 = Guid::make("{40EEB1ED-2A15-4B53-98B6-639EA5C4365F}");

// AddSamples and GetSamples take pointers to `num` reals when called through the function
// table; called by DISPID they take by-reference reals (one value) or arrays of reals.
#define KYM_ITRACK3_MEMBERS(X)                                                             \
    X(PROPERTY, 1, Name, BSTR, ())                                                        \
    X(PROPERTY, 2, Um, BSTR, ())                                                          \
    X(PROPERTY, 3, Min, double, ())                                                       \
    X(PROPERTY, 4, Max, double, ())                                                       \
    X(PROPERTY, 5, Offset, double, ())                                                    \
    X(PROPERTY, 7, Color, OLE_COLOR, ())                                                  \
    X(PROPERTY, 8, DimBuffer, std::int32_t, ())                                           \
    X(METHOD, 9, Reset, void, ())                                                         \
    X(METHOD, 10, AddSamples, void, (std::int32_t num, double* data, double* time))      \
    X(PROPGET, 11, SamplesNum, std::int32_t, ())                                          \
    X(PROPERTY, 12, Scale, double, ())                                                    \
    X(METHOD, 13, SetRange, void, (double Min, double Max))                               \
    X(PROPERTY, 14, UserData, VARIANT, ())                                                \
    X(METHOD, 15, GetSamples, void, (std::int32_t num, std::int32_t from, double* data, double* time)) \
    X(METHOD, 16, AddSamplesV, void, (VARIANT data, VARIANT time))                        \
    X(METHOD, 17, GetSamplesV, void, (std::int32_t num, std::int32_t from, VARIANT* data, VARIANT* time)) \
    X(PROPERTY, 18, GraphControl, IDispatch*, ())                                         \
    X(PROPGET, 19, MaxValue, double, ())                                                  \
    X(PROPGET, 20, MinValue, double, ())                                                  \
    X(PROPGET, 21, SampleFromTime, double, (double time))                                 \
    X(PROPERTY, 22, DigitalView, std::int32_t, ())                                        \
    X(PROPERTY, 23, Note, BSTR, ())                                                       \
    X(PROPERTY, 24, Show, std::int32_t, ())                                               \
    X(PROPGET, 25, TotalTime, double, ())
// A row gives the kind, DISPID, name, value type and extra parameters. PROPERTY stands for a get_
// and a put_ method, PROPGET for a get_ alone and METHOD for a call under its own name. The row
// order sets the order in the function table and the number sets the DISPID, independently of each
// other: swapping two rows breaks callers through the table, while renumbering a row breaks
// callers by DISPID. Numbers may have gaps, as at 6 here.
KYM_DISPATCH_INTERFACE(ITrack3, IDispatch, "{3AB443ED-6BD7-4FA9-A9B9-83AAC42C8A5A}", KYM_ITRACK3_MEMBERS);

// DISPID 0 is Automation's default member, so a script can write tracks(2) for Item(2), and -4 is
// the standard id under which a For Each loop asks for its enumerator. Automation fixes both
// numbers, so they must stay as they are even if rows are added.
#define KYM_ITRACKCOLLECTION3_MEMBERS(X)                      \
    X(PROPGET, 0x60020000, Count, std::int32_t, ())           \
    X(PROPGET, 0, Item, VARIANT, (std::int32_t Index))        \
    X(PROPGET, -4, _NewEnum, IUnknown*, ())                   \
    X(METHOD, 1, AddTrack, void, (BSTR name))                 \
    X(METHOD, 2, Remove, void, (std::int32_t idx))            \
    X(METHOD, 3, RemoveAll, void, ())
// This is the interface that the control's get_Tracks hands out, wrapped in a VT_DISPATCH variant
// with a reference for the caller to release. The control has a collection to give once its window
// has been created.
KYM_DISPATCH_INTERFACE(ITrackCollection3, IDispatch, "{A820803F-2D67-4803-86D5-C04DE689A86F}",
                       KYM_ITRACKCOLLECTION3_MEMBERS);

// The control offers four of these five values by index too, as UserStringText, UserStringPosX,
// UserStringPosY and UserStringColor. Align has no such indexed property there: on the control it
// is a parameter of AddUserString. It is 16 bits wide in both places.
#define KYM_IDESCSTRING3_MEMBERS(X)              \
    X(PROPERTY, 1, String, BSTR, ())             \
    X(PROPERTY, 2, PosX, std::int32_t, ())       \
    X(PROPERTY, 3, PosY, std::int32_t, ())       \
    X(PROPERTY, 4, Align, std::int16_t, ())      \
    X(PROPERTY, 5, Color, OLE_COLOR, ())
// The interface id stands for this row order and these types. A client that asks for the id
// expects exactly this table, so a moved row or a changed type misleads it without an error at the
// call.
KYM_DISPATCH_INTERFACE(IDescString3, IDispatch, "{49A5A2CA-11D6-44BD-AA13-AF2480FE119E}", KYM_IDESCSTRING3_MEMBERS);

// Parameters of an indexed property come before the value in both directions: UserStringColor
// becomes get_UserStringColor(idx, &color) and put_UserStringColor(idx, color), and FirstFreeColor
// becomes get_FirstFreeColor(&res, &color). The parameter of UserStringPosX is called x but is
// used as the string's index. A row inserted in the middle shifts the table positions of the rows
// after it. The numbers 15 and 62 to 69 are not in use.
#define KYM_IZUGRAPHCTL3_MEMBERS(X)                                                       \
    X(PROPERTY, 1, Grid, std::int32_t, ())                                                \
    X(PROPERTY, 2, ViewList, std::int32_t, ())                                            \
    X(PROPGET, 3, Tracks, VARIANT, ())                                                    \
    X(PROPERTY, 4, SplitTracks, std::int32_t, ())                                         \
    X(PROPERTY, 5, MeasureBar, std::int32_t, ())                                          \
    X(PROPERTY, 6, ViewTimePosBar, std::int32_t, ())                                      \
    X(METHOD, 7, AddTrack, void, (BSTR name))                                             \
    X(PROPERTY, 8, DragDropEnable, std::int32_t, ())                                      \
    X(METHOD, 9, Update, void, ())                                                        \
    X(METHOD, 10, RemoveSelectedTracks, void, ())                                         \
    X(METHOD, 11, RemoveAllTracks, void, ())                                              \
    X(PROPGET, 12, Track, IDispatch*, (VARIANT var))                                      \
    X(PROPGET, 13, SelectedTrack, IDispatch*, ())                                         \
    X(PROPERTY, 14, ViewAcquisitions, std::int32_t, ())                                   \
    X(PROPERTY, 16, TimeDiv, double, ())                                                  \
    X(METHOD, 17, Reset, void, ())                                                        \
    X(METHOD, 18, RemoveTrack, void, (std::int32_t idx))                                  \
    X(PROPGET, 19, TracksNo, std::int32_t, ())                                            \
    X(PROPGET, 20, GraphRange, double, ())                                                \
    X(PROPERTY, 21, BackColor, OLE_COLOR, ())                                             \
    X(PROPERTY, 22, MaxTracksNum, std::int16_t, ())                                       \
    X(PROPERTY, 23, GridColor, OLE_COLOR, ())                                             \
    X(PROPERTY, 24, GraphColor, OLE_COLOR, ())                                            \
    X(PROPERTY, 25, Autoscale, std::int32_t, ())                                          \
    X(PROPERTY, 26, ViewTrackMarkers, std::int32_t, ())                                   \
    X(METHOD, 27, AddUserString, void, (BSTR text, std::int32_t x, std::int32_t y, std::int16_t Align)) \
    X(PROPERTY, 28, ViewUserString, std::int32_t, ())                                     \
    X(PROPERTY, 29, UserStringColor, OLE_COLOR, (std::int32_t idx))                       \
    X(PROPERTY, 30, UserStringText, BSTR, (std::int32_t idx))                             \
    X(PROPERTY, 31, UserStringPosX, std::int32_t, (std::int32_t x))                       \
    X(PROPERTY, 32, UserStringPosY, std::int32_t, (std::int32_t idx))                     \
    X(METHOD, 33, RemoveUserString, void, (std::int32_t idx))                             \
    X(METHOD, 34, RemoveAllUserString, void, ())                                          \
    X(PROPGET, 35, TMin, double, ())                                                      \
    X(PROPGET, 36, TMax, double, ())                                                      \
    X(PROPERTY, 37, DimBuffer, std::int32_t, ())                                          \
    X(METHOD, 38, PrintGraph, void, ())                                                   \
    X(PROPGET, 39, UserStringsNum, std::int32_t, ())                                      \
    X(METHOD, 40, AutoArrange, void, ())                                                  \
    X(METHOD, 41, Load, void, (BSTR bstrFileName))                                        \
    X(METHOD, 42, Save, void, (BSTR bstrFileName))                                        \
    X(PROPGET, 43, TimeDiff, double, ())                                                  \
    X(PROPERTY, 44, TriggerBar, std::int32_t, ())                                         \
    X(PROPERTY, 45, TriggerPos, float, ())                                                \
    X(PROPERTY, 46, XScale, float, ())                                                    \
    X(PROPERTY, 47, ViewRange, double, ())                                                \
    X(PROPGET, 48, GraphHDim, std::int32_t, ())                                           \
    X(PROPGET, 49, GraphVDim, std::int32_t, ())                                           \
    X(PROPERTY, 50, StartViewIndex, std::int32_t, ())                                     \
    X(METHOD, 51, UpdateBarPosIndex, void, (std::int32_t startIdx))                       \
    X(METHOD, 52, UpdateBarPosTime, void, (double t))                                     \
    X(METHOD, 53, MapPixelToTime, void, (std::int32_t px, double* t))                     \
    X(PROPGET, 54, FirstFreeColor, OLE_COLOR, (std::int32_t* res))                        \
    X(METHOD, 55, SavePicture, void, (BSTR bstrFileName, std::int32_t width, std::int32_t height)) \
    X(METHOD, 56, SavePdf, void, (BSTR bstrFileName, std::int32_t width, std::int32_t height)) \
    X(PROPERTY, 57, ViewAxes, std::int32_t, ())                                           \
    X(PROPERTY, 58, ViewLegend, std::int32_t, ())                                         \
    X(PROPERTY, 59, TimeUnit, BSTR, ())                                                   \
    X(PROPERTY, 60, ViewMeasurements, std::int32_t, ())                                   \
    X(PROPERTY, 61, SelectedTrackIndex, std::int32_t, ())                                 \
    X(PROPERTY, 70, ListHeight, std::int32_t, ())                                         \
    X(PROPERTY, 71, ListColumnWidth, std::int32_t, (std::int32_t column))                \
    X(METHOD, 72, SaveMeasurements, void, (BSTR bstrFileName))
// ZuGraphCtl3 implements this table, and its method definitions have to match the rows in name and
// type: Grid, for example, goes with get_Grid(std::int32_t*) and put_Grid(std::int32_t). The
// methods return an HRESULT, so a getter delivers its value through the last parameter, a pointer
// to the row's value type. GraphRange and ViewRange read the same model value, but ViewRange alone
// can be written.
KYM_DISPATCH_INTERFACE(IZuGraphCtl3, IDispatch, "{CC9ACB91-BC12-490C-AF27-CC11C2C278C4}", KYM_IZUGRAPHCTL3_MEMBERS);

// The control's source interface: the container's sink answers these by DISPID.
#define KYM_IZUGRAPHCTL3EVENTS_MEMBERS(X)                                                  \
    X(METHOD, 2, KeyDown, void, (std::int32_t vKey))                                       \
    X(METHOD, 3, DropText, void, (BSTR text))                                              \
    X(METHOD, 4, ListContextMenu, void, (std::int32_t x, std::int32_t y))                  \
    X(METHOD, 5, GraphContextMenu, void, (std::int32_t x, std::int32_t y))                 \
    X(METHOD, 6, TimeRefChange, void, (std::int32_t pos))                                  \
    X(METHOD, 7, ListDblClick, void, (std::int32_t x, std::int32_t y))                     \
    X(METHOD, 8, MoveZeroTrack, void, (std::int32_t idx))                                  \
    X(METHOD, 9, MoveMeasureValueBar, void, (std::int32_t idBar, double valIdx))           \
    X(METHOD, 10, TrackListSelection, void, (IDispatch * track))                           \
    X(METHOD, 11, MoveMeasureHorzBar, void, (BSTR trackName, double value))                \
    X(METHOD, 12, RectSelection, void, (std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)) \
    X(METHOD, 13, RButtonUp, void, (std::int32_t x, std::int32_t y))                       \
    X(METHOD, 14, MouseMove, void, (std::int32_t x, std::int32_t y))
// The control calls this interface instead of implementing it: ZuGraphCtl3 hands the member table
// to m_events and fires by DISPID with the arguments as variants. Those arguments are listed by
// hand at the call, so they have to match the row in number, type and order; TimeRefChange, for
// example, is fired with one 32-bit position. The events return nothing, so a container cannot
// answer one through a result.
KYM_DISPATCH_INTERFACE(_IZuGraphCtl3Events, IDispatch, "{74FF1EDB-CB0C-4E1F-8C53-79FFE1B1E633}",
                       KYM_IZUGRAPHCTL3EVENTS_MEMBERS);

// Event DISPIDs, for firing: kEv<member> from the member table above.
#define KYM_ZUGRAPH_EVENT_DISPID(kind, id, name, ret, args) kEv##name = id,
// The member table is expanded a second time with a macro that keeps just the number and the name,
// so the row of TimeRefChange becomes kEvTimeRefChange = 6. Table and constants cannot drift apart
// this way. The enum is unscoped with DISPID underneath, so a constant passes to fire without a
// cast.
enum ZuGraphEvent : DISPID { KYM_IZUGRAPHCTL3EVENTS_MEMBERS(KYM_ZUGRAPH_EVENT_DISPID) };
#undef KYM_ZUGRAPH_EVENT_DISPID

} // namespace kym
