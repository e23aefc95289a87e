/*
 * Writes, removes and looks up the registry entries of classes, type libraries and component
 * categories in a RegistryTree that the caller passes in, and locates module files and the data
 * files shipped with them. The unregister functions delete the values that registration wrote and
 * then prune keys left empty, so entries added by others survive. Category marks live under the
 * class key, which registerClass rebuilds from nothing, so they have to be made after it.
 */
#include "platform/registry/Registration.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <unistd.h>

#include "platform/sys/CNum.h"

namespace kym {

namespace {

std::string clsidKey(const Guid& clsid) { return "CLSID\\" + clsid.toString(); }

void writeProgId(RegistryTree& tree, const std::string& progId, const ClassRegistration& c, const std::string& curVer)
{
    tree.setValue(progId, "", c.typeName);
    tree.setValue(progId + "\\CLSID", "", c.clsid.toString());
    if (!curVer.empty()) tree.setValue(progId + "\\CurVer", "", curVer);
    if (c.insertableProgId) tree.createKey(progId + "\\Insertable");
}

// Removes a ProgID key and what registration put in it, if it still names this class.
void removeProgId(RegistryTree& tree, const std::string& progId, const ClassRegistration& c)
{
    if (progId.empty() || !tree.keyExists(progId)) return;
    const auto owner = tree.value(progId + "\\CLSID");
    if (owner && Guid::parse(*owner) != c.clsid) return; // another class took the name over
    // Subkeys go before the ProgID itself, which pruning would otherwise find not empty.
    for (const char* sub : {"CLSID", "CurVer", "Insertable"}) {
        const std::string k = progId + "\\" + sub;
        tree.deleteValue(k, "");
        tree.pruneEmpty(k, 1);
    }
    tree.deleteValue(progId, "");
    tree.pruneEmpty(progId, 0);
}

void removeValue(RegistryTree& tree, const std::string& key, std::string_view name = "")
{
    tree.deleteValue(key, name);
    tree.pruneEmpty(key, 2);
}

} // namespace

ClassRegistration activeXControlClass(const Guid& clsid, std::string typeName, std::string progId,
                                      std::string modulePath, int toolboxBitmap, const Guid& typeLib)
{
    ClassRegistration c;
    c.clsid = clsid;
    c.typeName = std::move(typeName);
    c.progId = std::move(progId);
    c.modulePath = std::move(modulePath);
    c.threadingModel = "Apartment";
    c.toolboxBitmap = toolboxBitmap;
    c.miscStatus = "0";
    c.miscStatusAspects = {{"1", "131473"}};
    c.programmable = true;
    c.control = true;
    c.insertable = true;
    c.typeLib = typeLib;
    c.version = "1.0";
    return c;
}

void registerClass(RegistryTree& tree, const ClassRegistration& c)
{
    const std::string key = clsidKey(c.clsid);
    // Clears what an earlier registration left, since optional parts that are now empty are not
    // written below. Category marks go with it.
    tree.deleteTree(key);
    tree.setValue(key, "", c.typeName);
    if (!c.progId.empty()) {
        tree.setValue(key + "\\ProgID", "", c.progId);
        writeProgId(tree, c.progId, c, "");
    }
    if (!c.versionIndependentProgId.empty()) {
        tree.setValue(key + "\\VersionIndependentProgID", "", c.versionIndependentProgId);
        // This name gets the CLSID too, so looking it up needs no second step; CurVer names the
        // versioned ProgID, and is left out if there is none.
        writeProgId(tree, c.versionIndependentProgId, c, c.progId);
    }
    tree.setValue(key + "\\InprocServer32", "", c.modulePath);
    if (!c.threadingModel.empty()) tree.setValue(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
    // Zero is a valid number here; only a negative one means no bitmap. Path /usr/lib/a.so and 5
    // give "/usr/lib/a.so, 5".
    if (c.toolboxBitmap >= 0) tree.setValue(key + "\\ToolboxBitmap32", "", cformat("%s, %d", c.modulePath.c_str(), c.toolboxBitmap));
    if (!c.miscStatus.empty() || !c.miscStatusAspects.empty()) {
        tree.setValue(key + "\\MiscStatus", "", c.miscStatus);
        for (const auto& [aspect, value] : c.miscStatusAspects) tree.setValue(key + "\\MiscStatus\\" + aspect, "", value);
    }
    if (c.programmable) tree.createKey(key + "\\Programmable");
    if (c.control) tree.createKey(key + "\\Control");
    if (c.insertable) tree.createKey(key + "\\Insertable");
    if (!c.typeLib.isNull()) tree.setValue(key + "\\TypeLib", "", c.typeLib.toString());
    if (!c.version.empty()) tree.setValue(key + "\\Version", "", c.version);
}

// The description must name the same ProgIDs and aspects as at registration, because others are
// left in place. The order runs from the subkeys up to the class key.
void unregisterClass(RegistryTree& tree, const ClassRegistration& c)
{
    const std::string key = clsidKey(c.clsid);
    removeProgId(tree, c.versionIndependentProgId, c);
    removeProgId(tree, c.progId, c);
    removeValue(tree, key + "\\ProgID");
    removeValue(tree, key + "\\VersionIndependentProgID");
    // The named value goes first: removeValue drops the key only once it is empty.
    tree.deleteValue(key + "\\InprocServer32", "ThreadingModel");
    removeValue(tree, key + "\\InprocServer32");
    removeValue(tree, key + "\\ToolboxBitmap32");
    for (const auto& [aspect, value] : c.miscStatusAspects) removeValue(tree, key + "\\MiscStatus\\" + aspect);
    removeValue(tree, key + "\\MiscStatus");
    for (const char* empty : {"Programmable", "Control", "Insertable"}) tree.pruneEmpty(key + "\\" + empty, 2);
    removeValue(tree, key + "\\TypeLib");
    removeValue(tree, key + "\\Version");
    // The default value goes last; the key stays while anything else (category marks) is in it.
    tree.deleteValue(key, "");
    tree.pruneEmpty(key, 1);
}

// Unlike registerClass this does not clear the key first, so module paths for other lcids stay
// beside the new one.
void registerTypeLib(RegistryTree& tree, const TypeLibRegistration& t)
{
    const std::string key = "TypeLib\\" + t.libid.toString() + "\\" + t.version;
    tree.setValue(key, "", t.helpString);
    tree.setValue(key + cformat("\\%x\\linux", t.lcid), "", t.modulePath);
    tree.setValue(key + "\\FLAGS", "", "0");
    const std::size_t slash = t.modulePath.rfind('/');
    tree.setValue(key + "\\HELPDIR", "", slash == std::string::npos ? std::string() : t.modulePath.substr(0, slash));
    if (!t.helpFile.empty()) tree.setValue(key, "HelpFile", t.helpFile);
}

void unregisterTypeLib(RegistryTree& tree, const Guid& libid, const std::string& version, std::uint32_t lcid)
{
    const std::string key = "TypeLib\\" + libid.toString() + "\\" + version;
    const std::string module = key + cformat("\\%x\\linux", lcid);
    tree.deleteValue(module, "");
    tree.pruneEmpty(module, 3);
    for (const char* sub : {"FLAGS", "HELPDIR"}) {
        tree.deleteValue(key + "\\" + sub, "");
        tree.pruneEmpty(key + "\\" + sub, 3);
    }
    tree.deleteValue(key, "");
    tree.deleteValue(key, "HelpFile");
    tree.pruneEmpty(key, 1);
}

void registerCategory(RegistryTree& tree, const Guid& catid, std::uint32_t lcid, const std::string& description)
{
    // 127 characters, not bytes: the cut never splits a UTF-8 sequence.
    std::size_t end = 0;
    // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it. For é, C3 A9,
    // the inner loop steps past both and counts one character; 200 ASCII characters end at 127.
    for (int chars = 0; end < description.size() && chars < 127; ++chars)
        do ++end; while (end < description.size() && (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80);
    tree.setValue("Component Categories\\" + catid.toString(), cformat("%x", lcid), description.substr(0, end));
}

void markImplemented(RegistryTree& tree, const Guid& clsid, const Guid& catid)
{
    tree.createKey(clsidKey(clsid) + "\\Implemented Categories\\" + catid.toString());
}

void unmarkImplemented(RegistryTree& tree, const Guid& clsid, const Guid& catid)
{
    // The mark is a key without values, so pruning it as empty is enough. unregisterClass leaves
    // marks alone, and the class key remains while they do.
    tree.pruneEmpty(clsidKey(clsid) + "\\Implemented Categories\\" + catid.toString(), 1);
}

std::optional<Guid> clsidFromProgId(const RegistryTree& tree, std::string_view progId)
{
    std::string name(progId);
    // A version-independent ProgID without its own CLSID value leads to its current version.
    for (int hop = 0; hop < 4 && !name.empty(); ++hop) {
        // A CLSID value ends the search even if it does not parse. Otherwise CurVer is followed,
        // and the limit of four names ends a chain that loops: A.Ctl without CLSID and with CurVer
        // A.Ctl.1 is answered from A.Ctl.1.
        if (const auto id = tree.value(name + "\\CLSID")) return Guid::parse(*id);
        const auto cur = tree.value(name + "\\CurVer");
        if (!cur) break;
        name = *cur;
    }
    return std::nullopt;
}

std::optional<std::string> progIdFromClsid(const RegistryTree& tree, const Guid& clsid)
{
    return tree.value(clsidKey(clsid) + "\\ProgID");
}

std::optional<std::string> inprocServer(const RegistryTree& tree, const Guid& clsid)
{
    auto path = tree.value(clsidKey(clsid) + "\\InprocServer32");
    if (path && path->empty()) return std::nullopt;
    return path;
}

std::string modulePathOf(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    // Fails for an address in no loaded module, and the empty result tells the caller.
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    // The program's own entry has an empty name: dladdr then reports argv[0], which is only
    // the command name when the program was found through PATH.
    if (!map || !map->l_name || !*map->l_name) {
        // readlink does not end the text with a zero, so the string is built from the length it
        // returns.
        const ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return {};
        return std::string(resolved, std::size_t(n));
    }
    // Resolves links and relative parts; if that fails, the loader's own name is returned.
    if (::realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

std::string shippedFile(const std::string& moduleFile, const std::string& relative)
{
    namespace fs = std::filesystem;
    if (moduleFile.empty()) return relative;
    const fs::path folder = fs::path(moduleFile).parent_path();
    // The Python package's modules sit in lib/python3/dist-packages/kymoris/.
    for (const char* up : {"..", "../..", "../../../.."}) {
        // From /usr/bin the first step reaches /usr/share/kymoris, and from
        // /usr/lib/python3/dist-packages/kymoris the last one does. Paths are shortened as text,
        // without following links.
        const fs::path candidate = (folder / up / "share/kymoris" / relative).lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    // Nothing was found: the first place tried is returned, so a result does not prove that the
    // file exists.
    return (folder / ".." / "share/kymoris" / relative).lexically_normal().string();
}

} // namespace kym
