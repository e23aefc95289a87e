// The maker's support library: internal-fault reports, string tables, path splitting and
// tokenising. Everything here is thread-safe except the CPath and CTokString objects,
// which belong to one thread each.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// Reports an internal fault (a missing collaborator where one must exist): one line on
// stderr and, when a sink is installed (the trace log), a record there. Returns.
void ProgramError(const char* source, int place);

// The trace log installs itself here once it is up. nullptr removes it.
using ProgramErrorSink = void (*)(const char* source, int place);
void SetProgramErrorSink(ProgramErrorSink sink);

// One entry of a module's string table.
struct ResourceString {
    unsigned id;
    const char* text;
};

// Adds a module's table; later entries with the same id replace earlier ones. Each
// module (control, chart, host) links this library statically and registers its own table.
void AddResourceStrings(std::span<const ResourceString> table);

// The text of string `id`, or the empty text when the module has no such string.
const char* GetResourceString(unsigned id);

// A path split into drive ("C:" or empty), folder (with its trailing separator), name and
// extension (with its dot). Both '/' and '\' separate folders.
class CPath {
public:
    CPath() = default;
    explicit CPath(std::string_view path) { SetPath(path); }

    void SetPath(std::string_view path);
    std::string GetPath() const { return m_drive + m_dir + m_name + m_ext; }

    const std::string& GetDrive() const { return m_drive; }
    const std::string& GetDir() const { return m_dir; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetExt() const { return m_ext; }
    std::string GetFileName() const { return m_name + m_ext; }
    std::string GetFolder() const { return m_drive + m_dir; }

    void SetDrive(std::string_view drive) { m_drive = drive; }
    void SetDir(std::string_view dir);
    void SetName(std::string_view name) { m_name = name; }
    void SetExt(std::string_view ext);

    bool Exists() const;          // a file or folder of this path exists
    bool IsFile() const;          // a regular file exists

private:
    std::string m_drive;
    std::string m_dir;
    std::string m_name;
    std::string m_ext;
};

// Splits text into tokens at any of the separator characters; runs of separators give no
// empty tokens.
class CTokString {
public:
    CTokString(std::string_view text, std::string_view separators) : m_text(text), m_separators(separators) {}

    bool Next(std::string& token); // false when no token is left
    std::vector<std::string> All();
    void Rewind() { m_pos = 0; }

private:
    std::string m_text;
    std::string m_separators;
    std::size_t m_pos = 0;
};

} // namespace kym
