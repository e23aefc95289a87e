// The command line of every Kymoris program, read by CLI11 with the project's conventions:
// "--opt=value" and "--opt value", "--" ends the options, options and files in any order,
// --help and --version print the program's own texts on standard output, a bad command line
// is said on standard error as "NAME: why" with status 2. Values arrive as text: each
// program checks them with its own messages.
#pragma once

#include "ToolOptions.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace kym::tool {

class CommandLine {
public:
    // `usage` prints the help text; `onError` says why a command line is refused and gives
    // the status (default: "NAME: why", the usage, status 2, all on standard error).
    CommandLine(const char* name, void (*usage)(std::FILE*))
        : m_name(name), m_usage(usage), m_app(std::string(), name)
    {
        m_app.set_help_flag();
        m_app.allow_extras();
        // A repeated option keeps its last value, as the programs always did.
        m_app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        m_onError = [this](const std::string& why) {
            std::fprintf(stderr, "%s: %s\n", m_name, why.c_str());
            if (m_usage)
                m_usage(stderr);
            return 2;
        };
    }

    CLI::App& app() { return m_app; }
    // Leaves options of a single dash that are not the program's for another reader (Qt's
    // -platform, -style, ...) instead of refusing them.
    void leaveSingleDashOptions(bool on) { m_leaveSingleDash = on; }
    // Names options and arguments in messages as 'this' instead of plainly.
    void quoteNames(bool on) { m_quote = on; }
    const char* name() const { return m_name; }
    void setErrorHandler(std::function<int(const std::string&)> onError) { m_onError = std::move(onError); }
    int fail(const std::string& why) const { return m_onError(why); }

    // -1 when the program goes on; else the status to exit with: 0 after --help or
    // --version, the error handler's after a bad command line.
    int parse(int argc, char** argv)
    {
        if (const int rc = standardOptions(argc, argv, m_name, m_usage); rc >= 0)
            return rc;
        try {
            m_app.parse(argc, argv);
        } catch (const CLI::ArgumentMismatch& e) {
            // CLI11 says "--name: 1 required TEXT missing"; the programs say it plainly.
            const std::string what = e.what();
            const std::size_t colon = what.find(':');
            if (colon != std::string::npos && what.compare(0, 1, "-") == 0 && what.find("missing") != std::string::npos) {
                // An option may name what it takes (type_name "a time in ms").
                const std::string name = what.substr(0, colon);
                const CLI::Option* option = findOption(name);
                const std::string takes = option ? option->get_type_name() : std::string();
                return fail(quoted(name) + " needs " + (takes.empty() || takes == "TEXT" ? "a value" : takes));
            }
            return fail(what);
        } catch (const CLI::ParseError& e) {
            return fail(e.what());
        }
        // CLI11 keeps the "--" that ended the options among what it did not take; what
        // follows it is no option, whatever it looks like.
        bool afterMark = false;
        for (const std::string& extra : m_app.remaining(true)) {
            if (extra == "--" && !afterMark) {
                afterMark = true;
                continue;
            }
            const bool option = !afterMark && extra.size() > 1 && extra[0] == '-';
            if (option && m_leaveSingleDash && extra[1] != '-')
                continue;
            return fail(option ? "unknown option " + quoted(extra) : "unexpected argument '" + extra + "'");
        }
        return -1;
    }

private:
    const CLI::Option* findOption(const std::string& name) const
    {
        if (const CLI::Option* o = m_app.get_option_no_throw(name))
            return o;
        for (const CLI::App* sub : m_app.get_subcommands({}))
            if (const CLI::Option* o = sub->get_option_no_throw(name))
                return o;
        return nullptr;
    }
    std::string quoted(const std::string& name) const { return m_quote ? "'" + name + "'" : name; }

    const char* m_name;
    bool m_quote = false;
    bool m_leaveSingleDash = false;
    void (*m_usage)(std::FILE*);
    CLI::App m_app;
    std::function<int(const std::string&)> m_onError;
};

// Whether `path` can be written: not a folder, and its folder takes a new file. Tried with
// a file of its own there (removed at once), so the reason is the system's; the tools ask
// before the long part of their work.
inline bool canCreate(const std::string& path, std::string& reason)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    std::string probe = (folder.empty() ? fs::path(".") : folder).string() + "/.kymoris-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// The status to exit with once everything is printed: a failed write or close of standard
// output turns a success into 1 with the reason; a reader that went away (a closed pipe)
// ends quietly.
inline int finishOutput(const char* name, int status)
{
    // A write that failed while printing left its reason in errno, unless a later call
    // changed it; the flush and close below give theirs.
    int err = std::ferror(stdout) ? errno : 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!flushed && errno)
        err = errno;
    // Closing a copy of the descriptor reports a late failure (a full NFS disk) as closing
    // it would, and leaves standard output as it is for anything an exit handler prints.
    // A descriptor that was never open had nothing written to it, or the flush said so.
    const int copy = ::dup(STDOUT_FILENO);
    const bool closed = copy < 0 || ::close(copy) == 0;
    if (!closed && flushed)
        err = errno;
    if (flushed && closed)
        return status;
    if (err == EPIPE)
        return status;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", name, err ? std::strerror(err) : "write error");
    return status == 0 ? 1 : status;
}

} // namespace kym::tool
