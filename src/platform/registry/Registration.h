// What a module writes into the class registry when it registers itself, and removes again
// when it unregisters: classes with their ProgIDs, type library records and component
// categories. Unregistering removes exactly the values and keys registration wrote and then
// only keys left empty; shared keys ("CLSID", "TypeLib", ...) always stay.
// Thread-safe as far as the editor passed in is used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/Guid.h"
#include "platform/automation/HResult.h"
#include "platform/registry/Registry.h"

namespace kym {

// Published component categories.
inline constexpr Guid CATID_SafeForScripting = Guid::make("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
inline constexpr Guid CATID_SafeForInitializing = Guid::make("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");

struct ClassRegistration {
    Guid clsid;
    std::string typeName;                 // default value of the CLSID key and of the ProgIDs
    std::string progId;                   // version-dependent ("ZuGraph3.ZuGraphCtl3.1"); may be empty
    std::string versionIndependentProgId; // with CurVer = progId; may be empty
    std::string modulePath;               // InprocServer32
    std::string threadingModel = "Apartment";
    int toolboxBitmap = -1;               // ToolboxBitmap32 = "<module>, <id>" when >= 0
    std::string miscStatus;               // MiscStatus default value, none when empty
    std::vector<std::pair<std::string, std::string>> miscStatusAspects; // MiscStatus\<aspect> = value
    bool programmable = false;
    bool control = false;
    bool insertable = false;        // CLSID\{id}\Insertable
    bool insertableProgId = false;  // <ProgID>\Insertable as well
    Guid typeLib;        // TypeLib, none when null
    std::string version; // Version, none when empty
};

// An ActiveX control's class as the deliverables register theirs: apartment-threaded,
// programmable, a control, insertable, MiscStatus 0 with aspect 1 = 131473 (recompose on
// resize, can't link inside, inside-out, activate when visible, set client site first),
// version 1.0 of its type library.
ClassRegistration activeXControlClass(const Guid& clsid, std::string typeName, std::string progId,
                                      std::string modulePath, int toolboxBitmap, const Guid& typeLib);

struct TypeLibRegistration {
    Guid libid;
    std::string version = "1.0";
    std::string helpString;
    std::string modulePath;
    std::uint32_t lcid = 0;
    std::string helpFile; // optional, beside the module
};

// A module's self-registration edit: takes the registry, runs `edit` on its tree and
// commits. `whenLocked` when the registry cannot be taken (SELFREG_E_CLASS, or
// SELFREG_E_TYPELIB for a module whose type library comes first), SELFREG_E_CLASS when it
// cannot be written back, S_OK otherwise.
template <typename Edit>
HRESULT editRegistry(Edit&& edit, HRESULT whenLocked = SELFREG_E_CLASS)
{
    RegistryEditor editor;
    if (!editor.ok())
        return whenLocked;
    edit(editor.tree());
    return editor.commit() ? S_OK : SELFREG_E_CLASS;
}

// The CLSID key is replaced whole: anything under CLSID\{id} from before is gone.
void registerClass(RegistryTree& tree, const ClassRegistration& c);
void unregisterClass(RegistryTree& tree, const ClassRegistration& c);

void registerTypeLib(RegistryTree& tree, const TypeLibRegistration& t);
void unregisterTypeLib(RegistryTree& tree, const Guid& libid, const std::string& version, std::uint32_t lcid = 0);

// "Component Categories\{catid}" with its description for one locale (cut to 127
// characters), and the mark "CLSID\{clsid}\Implemented Categories\{catid}".
void registerCategory(RegistryTree& tree, const Guid& catid, std::uint32_t lcid, const std::string& description);
void markImplemented(RegistryTree& tree, const Guid& clsid, const Guid& catid);
void unmarkImplemented(RegistryTree& tree, const Guid& clsid, const Guid& catid);

// Lookups in a snapshot.
std::optional<Guid> clsidFromProgId(const RegistryTree& tree, std::string_view progId); // follows CurVer
std::optional<std::string> progIdFromClsid(const RegistryTree& tree, const Guid& clsid);
std::optional<std::string> inprocServer(const RegistryTree& tree, const Guid& clsid);

// Absolute path of the shared object holding `address` (a module finds its own path); for
// an address in the program itself, the program's file (/proc/self/exe), never the name
// it was started by.
std::string modulePathOf(const void* address);

// A file the programs ship under share/kymoris (for example "examples/demo-drive.osc"),
// found from the location of `moduleFile`: a program in bin/, a module in lib/ or
// lib/kymoris/, the Python package's in lib/python3/dist-packages/kymoris/, of an install or
// of the build tree. When it is in none of them, the path
// where an install would have it (so that a message names the place looked at).
std::string shippedFile(const std::string& moduleFile, const std::string& relative);

} // namespace kym
