/*
 * Turns a result code into an English sentence for display. The codes with a case get a fixed
 * text, and the rest are printed as a hexadecimal number, so the result is never empty.
 */
#include "platform/automation/HResult.h"

#include "platform/sys/CNum.h"

namespace kym {

std::string hresultText(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "The operation completed successfully.";
    // A success code, since it is not negative: FAILED is false for it, and calls here use it for
    // answers such as no error object or no such index.
    case S_FALSE: return "The operation completed with a false result.";
    case E_NOTIMPL: return "Not implemented.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_POINTER: return "Invalid pointer.";
    case E_ABORT: return "Operation aborted.";
    case E_FAIL: return "Unspecified error.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    // This code and the next two carry Win32 error numbers in their low 16 bits: 5, 14 and 87.
    // Other codes of that form have no case, so 0x80070002 reads "Error 0x80070002.".
    case E_ACCESSDENIED: return "Access is denied.";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return "One or more arguments are invalid.";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_NONAMEDARGS: return "No named arguments.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_ARRAYISLOCKED: return "Memory is locked.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    // CONNECT_E_NOCONNECTION has this same value, 0x80040200, so it gets this text as well. It
    // cannot have its own case, because duplicate case values do not compile.
    case SELFREG_E_TYPELIB: return "The server could not register its type library.";
    case SELFREG_E_CLASS: return "The server could not register its classes.";
    case CONNECT_E_CANNOTCONNECT: return "The sink does not support the event interface.";
    case STG_E_READFAULT: return "The stream ended before the saved state did.";
    case STG_E_INVALIDHEADER: return "The stream does not hold a saved state.";
    case STG_E_OLDFORMAT: return "The saved state is of an older version this program does not read.";
    case STG_E_OLDDLL: return "The saved state was written by a newer version of the program.";
    case STG_E_DOCFILECORRUPT: return "The saved state is corrupt.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE: return "ClassFactory cannot supply requested class.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case CO_E_CLASSSTRING: return "Invalid class string.";
    case CO_E_DLLNOTFOUND: return "The module of the class could not be loaded.";
    case CO_E_ERRORINDLL: return "The module of the class has no class factory entry point.";
    // HRESULT is signed while %X expects an unsigned value, hence the cast. Eight digits are
    // printed with leading zeros, and an unlisted success code takes this path too: 2 reads "Error
    // 0x00000002.".
    default: return cformat("Error 0x%08X.", static_cast<unsigned>(hr));
    }
}

} // namespace kym
