// Result codes of the automation runtime, at the values the platform gives them, and the
// text of each. Thread-safe: constants and pure functions only.
#pragma once

#include <cstdint>
#include <string>

namespace kym {

using HRESULT = std::int32_t;

constexpr HRESULT makeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = makeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = makeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = makeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = makeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = makeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = makeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = makeHResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = makeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = makeHResult(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = makeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = makeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = makeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = makeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = makeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = makeHResult(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = makeHResult(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = makeHResult(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = makeHResult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = makeHResult(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = makeHResult(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = makeHResult(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = makeHResult(0x8002000Fu);
inline constexpr HRESULT SELFREG_E_TYPELIB = makeHResult(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = makeHResult(0x80040201u);
// The platform gives the connection-point codes the same values as the two above.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = makeHResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = makeHResult(0x80040202u);
// What stream persistence answers for a stream it refuses.
inline constexpr HRESULT STG_E_READFAULT = makeHResult(0x8003001Eu);
inline constexpr HRESULT STG_E_INVALIDHEADER = makeHResult(0x800300FBu);
inline constexpr HRESULT STG_E_OLDFORMAT = makeHResult(0x80030104u);
inline constexpr HRESULT STG_E_OLDDLL = makeHResult(0x80030105u);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = makeHResult(0x80030109u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = makeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = makeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = makeHResult(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = makeHResult(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = makeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = makeHResult(0x800401F9u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The text of a code ("Type mismatch."); codes without one read "Error 0x80001234.".
std::string hresultText(HRESULT hr);

} // namespace kym
