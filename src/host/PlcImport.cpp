/*
 * Keeps a working copy of the control's definitions file, has an automation server add a project's
 * variables to it, and reopens the result in the control. The caller sets the folder first and
 * then calls Refresh, which names the copy in m_tempPath. Import and save both work on that copy
 * and report an error while the path is still empty. Saving makes the saved file the control's
 * definitions and then takes a new copy of it.
 */
#include "host/PlcImport.h"

#include "host/HostStrings.h"
#include "host/KymorisOCX.h"

#include "platform/automation/Dispatch.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/sys/SysServices.h"
#include "support/Support.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {

namespace {

// These numbers are the contract with the server, which is called by DISPID and not by member
// name.
constexpr DISPID kDispRun = 2;
constexpr DISPID kDispBusy = 1;
constexpr int kPollMs = 1000;

// Fills in the first "%s" only and returns a text without one unchanged. The argument is inserted
// as it is, so a percent sign in a path has no effect: "a%sb" with "x" gives "axb".
std::string format(unsigned id, const std::string& arg)
{
    const std::string pattern = GetResourceString(id);
    const std::size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

// A folder of ours that nobody else can write: made with 0700, an existing one accepted
// only when it is a real folder owned by this user (then closed to others).
bool ownerOnlyFolder(const std::string& path)
{
    if (!makeOwnerFolders(path)) return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a folder fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Mode 0755 masked with 077 leaves 055, so chmod is needed; 0700 leaves 0 and is accepted as
    // it is.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

} // namespace

bool copyTrackFile(const std::string& from, const std::string& to, bool privateCopy)
{
    // The source is opened first, so a missing one leaves the target neither created nor
    // truncated.
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    const int fd = privateCopy ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)
                               : ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        // Until fdopen succeeds the descriptor has no stream to close it; afterwards fclose closes
        // both.
        if (fd >= 0) ::close(fd);
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char block[200];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, in);
        if (n > 0 && std::fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
        // A short block means the end or an error, and ferror tells which. A file of 450 bytes is
        // read as 200, 200 and 50; one of 400 ends with a read of 0.
        if (n < sizeof block) {
            ok = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    // The last buffered bytes are written here, so a full disk may show only now.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

CPlcImport::CPlcImport(CKymorisOCX& control, UiServices& ui, WindowHandle owner, Wait wait)
    : m_control(control), m_ui(ui), m_owner(owner), m_wait(std::move(wait))
{
    RegisterHostStrings();
}

CPlcImport::~CPlcImport()
{
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

// An empty variable counts as unset. With HOME=/h and no XDG_CACHE_HOME the result is
// /h/.cache/kymoris/KYTMP. An empty result makes Refresh report an error.
std::string CPlcImport::defaultTempFolder()
{
    std::string base;
    if (auto xdg = getEnv("XDG_CACHE_HOME"); xdg && !xdg->empty())
        base = *xdg;
    else if (auto home = getEnv("HOME"); home && !home->empty())
        base = *home + "/.cache";
    else
        return {};
    const std::string kymoris = base + "/kymoris";
    const std::string folder = kymoris + "/KYTMP";
    (void)makeOwnerFolders(base);
    // Both levels are checked, since whoever can write to the upper folder could replace the lower
    // one.
    if (!ownerOnlyFolder(kymoris) || !ownerOnlyFolder(folder)) return {};
    return folder;
}

void CPlcImport::error(const std::string& text)
{
    m_ui.messageBox(m_owner, text, kAppName, MB_OK | MB_ICONERROR);
}

bool CPlcImport::Refresh()
{
    const std::string defs = m_control.GetDefinitionsFile();
    const std::string message = format(hostres::TempFileError, defs);
    if (defs.empty()) {
        error(message);
        return false;
    }
    m_tempPath = m_tempFolder + "/" + GetResourceString(hostres::TempTrackFileName);
    if (m_tempFolder.empty() || !copyTrackFile(defs, m_tempPath, true)) {
        error(message);
        return false;
    }
    return true;
}

void CPlcImport::import(bool global)
{
    FileDialogRequest request;
    request.open = true;
    request.owner = m_owner;
    request.title = GetResourceString(hostres::ProjectDialogTitle);
    request.filter = "IEC Projects (*.ppj)|*.ppj||";
    request.flags = OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    if (!chosen || chosen->path.empty()) return;
    if (m_tempPath.empty()) {
        error(format(hostres::TempFileError, ""));
        return;
    }
    // The import reopens the definitions, which closes every acquisition: unsaved captures
    // are asked about before the compiler runs, and not again when the file is reopened
    // (without any, the control's own question comes when it is reopened).
    const bool asked = m_control.GetUnsavedAcquisitions() > 0;
    if (asked && !m_control.ConfirmUnsaved()) return;
    // The paths are not quoted; the reader has to find the switches from the right. For p.ppj and
    // /t/w.osc the target import sends "p.ppj /GT:/t/w.osc /Q".
    const std::string commandLine =
        chosen->path + (global ? " /GG:" : " /GT:") + m_tempPath + " /Q";

    ComPtr<IDispatch> server;
    if (FAILED(createInstance("Ladrix.Application", IDispatch::iid, server.putVoid())) || !server) return;
    (void)callMethod(server.get(), kDispRun, {Variant(commandLine)});
    // The server works on after the call returns, so its busy property is polled once a second. A
    // failed read ends the loop as well, so a server that has gone does not hold the user here.
    for (;;) {
        Variant busy;
        if (FAILED(getProperty(server.get(), kDispBusy, busy)) || !busy.toBool()) break;
        m_wait(kPollMs);
    }
    // The server is let go before the control reads the file it wrote.
    server = nullptr;
    (void)m_control.OpenDefFile(m_tempPath, asked ? kOpenDefConfirmed : 0);
}

void CPlcImport::SaveDefinitionFile()
{
    FileDialogRequest request;
    request.open = false;
    request.owner = m_owner;
    request.title = GetResourceString(hostres::SaveDialogTitle);
    request.filter = "Track definition files (*.osc)|*.osc|All Files (*.*)|*.*||";
    request.defaultExt = "osc";
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const auto chosen = m_ui.fileDialog(request);
    if (!chosen || chosen->path.empty()) return;
    if (m_tempPath.empty()) {
        error(GetResourceString(hostres::SaveError));
        return;
    }
    const std::string path = withDefaultExtension(chosen->path, "osc");
    if (!copyTrackFile(m_tempPath, path, false)) {
        error(GetResourceString(hostres::SaveError));
        return;
    }
    // The 1 is kOpenDefRemember without kOpenDefConfirmed, so asking about unsaved captures is
    // left to the control. Refresh follows only a successful open, because it copies whatever file
    // the control then names.
    if (m_control.OpenDefFile(path, 1)) Refresh();
}

} // namespace kym
