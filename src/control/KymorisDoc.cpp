/*
 * Turns the user's commands on definitions, acquisitions, the connection and runs into calls on
 * the manager and the device link, and passes the outcome to the view as observer events. Opening
 * definitions closes the link and sets the pending flags; the next connection then compares
 * versions, and the next run compares identifiers. A run goes through connection, signal and
 * trigger checks, identifier check and target update before the drive is started or armed. The
 * target update rests on m_targetDirty and m_sessionId: a changed set-up sets the flag, and a
 * different identifier on the drive forces a resend even when the flag is clear.
 */
#include "control/KymorisDoc.h"

#include "device/DevComm.h"
#include "platform/sys/CNum.h"
#include "settings/Settings.h"
#include "settings/ControlStrings.h"
#include "settings/TraceLog.h"
#include "support/Support.h"

#include <ctime>
#include <vector>
#include <unistd.h>

namespace kym {
namespace {

constexpr const char* kSource = "KymorisDoc";
constexpr const char* kCaption = "Kymoris";

std::string twoLines(unsigned id, const std::string& detail)
{
    return cformat("%s\n%s", GetResourceString(id), detail.c_str());
}

// What follows the last '#' of a configuration string: the link ("TCP:127.0.0.1:4000").
std::string linkPart(const std::string& config)
{
    // The search runs from the end, so an earlier '#' stays in the dropped part: "a#b#TCP:x" gives
    // "TCP:x". Without a '#' the whole string is the link, and a trailing '#' gives an empty one.
    const std::size_t at = config.rfind('#');
    return at == std::string::npos ? config : config.substr(at + 1);
}

// The acquisition's name of a loaded path: what follows the last folder separator.
std::string nameAfterLastSeparator(const std::string& path)
{
    // Both separators count, whichever comes last: "C:\data/run1" gives "run1". A path with no
    // separator gives an empty string, not the path itself.
    const std::size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : path.substr(pos + 1);
}

} // namespace

CKymorisDoc::CKymorisDoc() : m_manager(std::make_unique<COscMng>())
{
    // Done in the constructor's body, when all members are initialised, because the manager
    // reaches the link, its lock and the definitions path through this pointer.
    m_manager->SetDocument(this);
}

CKymorisDoc::~CKymorisDoc()
{
    // The reader sends through the link: it goes first, then the link, then the manager.
    m_manager->StopReaderQuietly();
    // Connect refuses to work without a view and would return before dropping the link, so in that
    // case the link is reset here under its lock.
    if (m_view) {
        Connect(false, nullptr);
    } else {
        std::lock_guard lock(m_linkLock);
        m_link.reset();
    }
    m_manager.reset();
}

int CKymorisDoc::message(const std::string& text, unsigned type)
{
    return uiServices().messageBox(m_view ? m_view->OwnerWindow() : WindowHandle{}, text, kCaption, type);
}

// ---- Definitions ----

int CKymorisDoc::OpenLastDoc()
{
    // Returns 0 when no file is remembered or its opening fails, but 1 when the remembered file
    // has gone. A result of 1 therefore does not prove that definitions are loaded.
    const std::string path = ReadLastDoc();
    if (path.empty())
        return 0;
    if (CPath(path).IsFile()) {
        m_checkIdsPending = true;
        return OpenDefFile(path, 1);
    }
    message(cformat(GetResourceString(ctlres::LastDefFileMissing), path.c_str()), MB_OK | MB_ICONINFORMATION);
    return 1;
}

int CKymorisDoc::OpenDefFile(const std::string& path, int flag)
{
    if (!m_view) {
        ProgramError(kSource, __LINE__);
        return 0;
    }
    if (path.empty() || !m_manager)
        return 0;
    // A question is put only when definitions are already loaded and the caller has not set
    // kOpenConfirmed. With unsaved captures it is the save, discard or cancel question, otherwise
    // a plain yes or no.
    if (m_manager->HasDefinitions()) {
        // Captures not saved yet: the question names them and can save them first.
        const bool goOn = (flag & kOpenConfirmed) != 0 ||
                          (UnsavedCount() > 0 ? ConfirmUnsaved()
                                              : message(GetResourceString(ctlres::DataLostQuestion),
                                                        MB_YESNO | MB_ICONQUESTION) == IDYES);
        if (!goOn)
            return 0;
        m_manager->DeleteAllAcquisitions();
        m_manager->CloseDefinitions();
        // Nothing is loaded any more, whatever the new file turns out to be.
        m_defFilePath.clear();
    }
    // Sent before the new file is tried, because the old acquisitions are gone by now: the chart
    // must be cleared even when the opening fails.
    tell([&](DocumentObserver& v) { v.ChartCleared(*m_manager); });
    if (!m_manager->OpenDefinitions(path)) {
        message(cformat(GetResourceString(ctlres::DefFileOpenFailed), path.c_str()), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The file is remembered only after it opened, so a broken one does not replace the last good
    // path.
    if (flag & kOpenRemember)
        WriteLastDoc(path);
    m_defFilePath = path;
    // The counter advances only when the acquisition was made. With the counter at 3 the name is
    // built with 4, and after a failure the next attempt uses 4 again.
    const uint32_t n = m_acqCounter + 1;
    if (m_manager->NewAcquisition(cformat(GetResourceString(ctlres::DefaultAcqName), int(n))))
        m_acqCounter = n;
    // The drive has not been compared with these definitions yet. Closing the link makes the user
    // connect again, and that connection runs VerifyParVers because of this flag; an open link
    // would never get there.
    m_verifyPending = true;
    Connect(false, nullptr);
    m_checkIdsPending = true;
    return 1;
}

// ---- Acquisitions ----

void CKymorisDoc::NewAcquisition(const std::string& name)
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    // The number serves the proposed name, but it is used up by any acquisition made here, even
    // one with a name of the user's own. After two acquisitions with other names the next proposal
    // carries 3.
    const uint32_t n = m_acqCounter + 1;
    std::string chosen = name;
    if (chosen.empty()) {
        std::optional<std::string> entered = m_view->AskAcquisitionName(cformat(GetResourceString(ctlres::DefaultAcqName), int(n)));
        if (!entered)
            return;
        chosen = *entered;
    }
    if (!m_manager->NewAcquisition(chosen)) {
        tell([](DocumentObserver& v) { v.NewAcquisitionFailed(); });
        return;
    }
    // AcquisitionProperties hands this value to the view as the page to open, here the Signal
    // page. It goes back to 0 afterwards so that a later call does not open the sheet as if for a
    // new acquisition.
    m_newAcqPending = 1;
    if (IsConnected())
        AcquisitionProperties();
    m_newAcqPending = 0;
    m_acqCounter = n;
    // Set after the sheet, whose UpdateTarget may have cleared the flag, so the next run sends the
    // set-up again.
    m_targetDirty = true;
}

void CKymorisDoc::LoadAcquisition(const std::string& path)
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    std::string file = path;
    if (file.empty()) {
        FileDialogRequest request;
        request.open = true;
        request.owner = m_view->OwnerWindow();
        request.filter = GetResourceString(ctlres::AcqOpenFilter);
        request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
        std::optional<FileDialogResult> chosen = uiServices().fileDialog(request);
        if (!chosen)
            return;
        file = chosen->path;
    }
    WaitCursor wait;
    // Kept so that a file that turns out to be unusable can be undone: the new record is closed
    // and this one becomes current again.
    AcquisitionRecord* before = m_manager->CurrentAcquisition();
    if (!m_manager->NewAcquisition(nameAfterLastSeparator(file))) {
        tell([](DocumentObserver& v) { v.NewAcquisitionFailed(); });
        return;
    }
    AcquisitionRecord* acq = m_manager->CurrentAcquisition();
    m_targetDirty = true;
    const int result = acq->Load(file);
    // The tests run left to right: the view is asked to load the file as a chart only when Load
    // reported a data file error or a missing data file. The record stays when the chart was
    // taken, or when the file is an acquisition whose data could not be read.
    if ((result == kAcqDataFileError || result == kAcqDataFileMissing) && !m_view->ChartToLoad(file) &&
        !AcquisitionRecord::IsAcquisitionFile(file)) {
        // Neither kind of file: said, and no empty acquisition is left in the list.
        m_manager->CloseCurrentAcquisition();
        m_manager->MakeCurrent(before);
        // Tests existence only, to choose the text: a file that is there is of the wrong kind, one
        // that is not there could not be opened.
        const bool exists = ::access(file.c_str(), F_OK) == 0;
        const std::string text =
            cformat(GetResourceString(exists ? ctlres::NotAcquisitionOrChart : ctlres::LoadOpenFailed), file.c_str());
        tell([&](DocumentObserver& v) {
            v.AcquisitionShown(*m_manager);
            v.AcquisitionRedisplayed(*m_manager);
            v.ErrorShown(text);
        });
        return;
    }
    // Comes after Load so that the name compared with the others is the one the record has once
    // loading is over.
    nameApart(*acq);
    // The tracks are filled only after a full load. A file taken as a chart, or an acquisition
    // without its data, gets past the check above but sends none of these events.
    if (result == kAcqLoaded) {
        tell([&](DocumentObserver& v) {
            v.AcquisitionShown(*m_manager);
            v.TracksToFill(*m_manager);
            v.TrackSettingsToApply();
        });
    }
    if (!acq->SameDefinitions())
        tell([](DocumentObserver& v) { v.DefinitionsIncompatible(); });
}

void CKymorisDoc::nameApart(AcquisitionRecord& acq) const
{
    const std::string base = acq.Name();
    auto taken = [&](const std::string& name) {
        // The record itself is already in the list and has to be left out, or its own name would
        // count as taken.
        for (int i = 0; i < m_manager->AcquisitionCount(); ++i)
            if (m_manager->Acquisition(i) != &acq && m_manager->Acquisition(i)->Name() == name)
                return true;
        return false;
    };
    if (base.empty() || !taken(base))
        return;
    std::string name;
    // The condition does all the work: it builds the next candidate and tests it, so name holds
    // the first free one when the loop ends. If others are called "run" and "run (2)", a loaded
    // "run" fails at n = 2 and becomes "run (3)".
    for (int n = 2; taken(name = cformat("%s (%d)", base.c_str(), n)); ++n) {
    }
    acq.SetName(name);
}

bool CKymorisDoc::SaveAcquisition(const std::string& path)
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return false;
    }
    AcquisitionRecord* acq = m_manager->CurrentAcquisition();
    if (!acq)
        return false;
    std::string file = path;
    if (file.empty()) {
        // The dialog takes its default extension without the dot, so ".abc" is passed as "abc". An
        // empty resource string is left alone, which is why it is tested before its first
        // character is read.
        std::string ext = GetResourceString(ctlres::AcqExtension);
        if (!ext.empty() && ext[0] == '.')
            ext.erase(0, 1);
        FileDialogRequest request;
        request.open = false;
        request.owner = m_view->OwnerWindow();
        request.filter = GetResourceString(ctlres::AcqSaveFilter);
        request.defaultExt = ext;
        request.fileName = acq->Name();
        request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
        std::optional<FileDialogResult> chosen = uiServices().fileDialog(request);
        // A cancelled dialog returns false with no message. SaveAllAcquisitions counts on this to
        // stop at the first cancel.
        if (!chosen)
            return false;
        file = chosen->path;
    }
    // The chart is told the file name before the acquisition is written, and the track settings
    // are stored afterwards whether or not the write succeeded.
    tell([&](DocumentObserver& v) { v.ChartToSave(file); });
    const bool saved = acq->Save(file);
    tell([](DocumentObserver& v) { v.TrackSettingsToStore(); });
    if (!saved)
        message(cformat("Unable to save the acquisition file\n'%s'", file.c_str()), MB_OK | MB_ICONERROR);
    return saved;
}

bool CKymorisDoc::ConfirmUnsaved()
{
    const int n = UnsavedCount();
    if (n <= 0)
        return true;
    const std::string text = n == 1 ? std::string("1 capture is not saved. Save it before closing?")
                                    : cformat("%d captures are not saved. Save them before closing?", n);
    // An answer other than Yes or No, such as a closed box, counts as Cancel, so captures are
    // given up only on an explicit No.
    switch (message(text, MB_SAVEALLDISCARDCANCEL | MB_ICONQUESTION)) {
    case IDYES: return SaveAllAcquisitions();
    case IDNO: return true;
    default: return false;
    }
}

bool CKymorisDoc::SaveAllAcquisitions()
{
    if (!m_manager)
        return false;
    // Remembered because the loop below changes the current acquisition; it is put back at the end
    // even when a save failed.
    AcquisitionRecord* shown = m_manager->CurrentAcquisition();
    // The records are collected before the first save, because saving changes the very state the
    // selection is made by.
    std::vector<AcquisitionRecord*> unsaved;
    for (int i = 0; i < m_manager->AcquisitionCount(); ++i)
        if (m_manager->Acquisition(i)->IsUnsaved())
            unsaved.push_back(m_manager->Acquisition(i));
    // Sent while the shown acquisition is still current: once MakeCurrent has moved on, the chart
    // displays another one's tracks.
    tell([](DocumentObserver& v) { v.TrackSettingsToStore(); });
    bool all = true;
    for (AcquisitionRecord* acq : unsaved) {
        // The chart writes its own file beside the acquisition: it shows the one being saved.
        if (acq != m_manager->CurrentAcquisition()) {
            m_manager->MakeCurrent(acq);
            tell([&](DocumentObserver& v) {
                v.AcquisitionShown(*m_manager);
                v.AcquisitionRedisplayed(*m_manager);
            });
        }
        // An acquisition that never had a file passes an empty path, which makes SaveAcquisition
        // open its dialog. The first failure or cancel ends the loop, so the user is not asked
        // again for each one left.
        if (!SaveAcquisition(acq->AcqFile())) {
            all = false;
            break;
        }
    }
    if (shown && shown != m_manager->CurrentAcquisition()) {
        m_manager->MakeCurrent(shown);
        tell([&](DocumentObserver& v) {
            v.AcquisitionShown(*m_manager);
            v.AcquisitionRedisplayed(*m_manager);
        });
    }
    return all;
}

void CKymorisDoc::CloseAcquisition()
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    if (message(GetResourceString(ctlres::CloseQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_manager->CloseCurrentAcquisition();
    tell([&](DocumentObserver& v) {
        v.AcquisitionShown(*m_manager);
        v.AcquisitionRedisplayed(*m_manager);
    });
    // Another acquisition, or none, is current now, and its signals and trigger need not match
    // what the drive was last given. The next run therefore sends them.
    m_targetDirty = true;
}

void CKymorisDoc::CloseAllAcquisition()
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    if (message(GetResourceString(ctlres::CloseAllQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_manager->DeleteAllAcquisitions();
    tell([&](DocumentObserver& v) { v.AcquisitionShown(*m_manager); });
    m_targetDirty = true;
}

void CKymorisDoc::AcquisitionProperties()
{
    if (!m_view || !m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    // The page is 1 or 2 while NewAcquisition or beginRun is calling and 0 otherwise. Cancel
    // leaves the session identifier and the target as they were.
    if (!m_view->ShowAcquisitionProperties(m_newAcqPending))
        return;
    tell([&](DocumentObserver& v) { v.AcquisitionShown(*m_manager); });
    if (AcquisitionRecord* acq = m_manager->CurrentAcquisition())
        acq->SetDefinitionsName(m_defFilePath);
    // The clock in seconds serves as a new identifier for this set-up. It must be in place before
    // UpdateTarget, which writes it to the drive; checkSessionId later compares it to notice that
    // the drive holds another set-up.
    m_sessionId = uint32_t(std::time(nullptr));
    m_targetDirty = true;
    // The result is not needed here: UpdateTarget shows its own failure, and the dirty flag stays
    // set so that the next run tries again.
    UpdateTarget();
}

// ---- Connection ----

bool CKymorisDoc::Connect(bool on, const char* config)
{
    TraceFormat(1, "Connect to %s, settings: %s", on ? "ON" : "OFF", config ? config : "NULL");
    if (!m_view) {
        ProgramError(kSource, __LINE__);
        return false;
    }
    // Set for every call that gets this far, on or off, since what the drive holds cannot be
    // assumed to match after a change of connection.
    m_targetDirty = true;
    // The mutex is recursive, so a call made below that comes back on this thread through
    // SendPacket or CheckParVersions can lock it again instead of blocking on itself.
    std::unique_lock lock(m_linkLock);
    // A given configuration is taken over even when the call closes the link or finds one already
    // open. Null or empty keeps the present one.
    if (config && *config)
        m_devConfig = config;
    if (!on) {
        m_link.reset();
        return true;
    }
    // An open link is not replaced: the caller has to disconnect first, and gets false until then.
    if (m_link)
        return false;
    m_link = std::make_unique<CDevComm>();
    m_link->SetRetries(ReadLinkRetries());
    if (!m_link->IsCreate()) {
        m_link.reset();
        // Unlocked before the view is told, so the memory reader does not have to wait for the
        // link while the error is handled.
        lock.unlock();
        tell([](DocumentObserver& v) { v.ErrorShown(GetResourceString(ctlres::NoDevice)); });
        return false;
    }
    // The configuration is looked for in order: the caller's, the one held from before, the stored
    // one, the built-in default. Without a working device manager the fallback profile then
    // replaces all but the caller's.
    if (m_devConfig.empty())
        m_devConfig = ReadDevConfString();
    if (m_devConfig.empty())
        m_devConfig = kDefaultDevConfString;
    // A configuration the caller gave is the one to connect with, device manager or not.
    if (!m_link->DevMngOk() && !(config && *config))
        m_devConfig = kDevFallbackProfile;
    m_link->Init(m_devConfig.c_str());
    TraceFormat(1, "Connection settings are: %s", m_devConfig.c_str());
    if (!m_link->GetActive()) {
        TraceText(1, "Disconnecting because comm interface not ready");
        // The port and the reason have to be read before the reset below destroys the link that
        // holds them.
        const short port = m_link->GetPort();
        // The library's reason ("/dev/ttyUSB0 is in use by ...") says what to do about it.
        const std::string why = m_link->GetErrorText();
        m_link.reset();
        lock.unlock();
        // The text with a number is used for ports 1 to 4 only: port 3 is named, while 0 or 5 gets
        // the text without one.
        std::string text = port >= 1 && port <= 4 ? cformat(GetResourceString(ctlres::PortOpenFailed), int(port))
                                                  : std::string(GetResourceString(ctlres::PortOpenFailedNoNumber));
        if (!why.empty())
            text += "\n" + why;
        tell([&](DocumentObserver& v) { v.ErrorShown(text); });
        return false;
    }
    m_link->SetMsgOn(0);
    // The flag is cleared only by a match. Any other result is reported, but the link stays open,
    // and the next connection compares again.
    if (m_verifyPending) {
        const int code = m_manager->VerifyParVers();
        TraceFormat(1, "VerifyParVers returned code %d", code);
        if (code == kVerifyOk)
            m_verifyPending = false;
        else if (code == kVerifyDifferent)
            tell([&](DocumentObserver& v) { v.VersionsDiffer(GetVersionTexts()); });
        else
            tell([&](DocumentObserver& v) { v.VerifyFailed(VerifyResult(code)); });
    }
    lock.unlock();
    // Reached only when the link is active, so a configuration that failed to connect is never
    // stored here.
    WriteDevConfString(m_devConfig);
    return true;
}

void CKymorisDoc::ToggleConnection(const std::string& config)
{
    if (!m_manager) {
        ProgramError(kSource, __LINE__);
        return;
    }
    if (IsConnected()) {
        Connect(false, nullptr);
        return;
    }
    // Both values are taken before Connect, which overwrites m_devConfig at once and the stored
    // string on success. The second matters when the link opens but the oscilloscope configuration
    // cannot be read.
    const std::string previous = m_devConfig;
    const std::string stored = config.empty() ? std::string() : ReadDevConfString();
    auto giveUp = [&] {
        Connect(false, nullptr);
        if (config.empty())
            return;
        m_devConfig = previous;
        // Written only when Connect got as far as storing the new configuration; otherwise the
        // stored string is still the old one.
        if (ReadDevConfString() != stored)
            WriteDevConfString(stored);
    };
    Connect(true, config.empty() ? nullptr : config.c_str());
    // An open link alone is not enough: when the oscilloscope configuration cannot be read, the
    // link is closed again. Callers should therefore look at IsConnected afterwards, as
    // ensureConnected does.
    if (!IsConnected() || !m_manager->ReadOscConfig()) {
        giveUp();
        return;
    }
    m_manager->ApplySignalScales();
    // A failure here is only traced, and the connection stays open.
    if (!m_manager->ReadScalePar())
        TraceText(1, "Error reading scaling parameters.");
}

void CKymorisDoc::CommSettings()
{
    if (m_devConfig.empty())
        m_devConfig = ReadDevConfString();
    if (m_devConfig.empty())
        m_devConfig = kDefaultDevConfString;
    std::lock_guard lock(m_linkLock);
    std::unique_ptr<CDevComm> temporary;
    CDevComm* link = m_link.get();
    // While disconnected, the dialog runs on a link object of its own that ends with this method.
    // It never becomes m_link, so IsConnected stays false.
    if (!link) {
        temporary = std::make_unique<CDevComm>();
        temporary->Init(m_devConfig.c_str());
        link = temporary.get();
    }
    link->GetAddress();
    // A cancelled dialog leaves the configuration as it was.
    if (link->Config() != 1)
        return;
    m_devConfig = link->GetConfString();
    // Without a working device manager the new configuration is kept in memory for the next
    // connection but not stored from here.
    if (link->DevMngOk())
        WriteDevConfString(m_devConfig);
}

std::string CKymorisDoc::ConnectionName() const
{
    return IsConnectedConst() ? linkPart(m_devConfig) : std::string();
}

bool CKymorisDoc::SendPacket(short cmd, const void* req, long reqLen, void* reply, long replyLen)
{
    std::lock_guard lock(m_linkLock);
    // The test and the call share one lock, so Connect on another thread cannot destroy the link
    // between them. Without a link the answer is false.
    return m_link && m_link->Packet(cmd, req, reqLen, reply, replyLen) == 1;
}

// ---- Identity ----

int CKymorisDoc::CheckParVersions(int nameIpa, int ver1Ipa, int ver2Ipa, uint32_t expName, int32_t expVer1,
                                  int32_t expVer2)
{
    std::lock_guard lock(m_linkLock);
    FirmwareIdentity got;
    const int result = ReadFirmwareIdentity(*this, nameIpa, ver1Ipa, ver2Ipa, {expName, expVer1, expVer2}, got);
    // Kept whatever the result, because GetVersionTexts shows the drive's values beside the file's
    // when the two differ.
    m_fwName = got.name;
    m_fwVer1 = got.ver1;
    m_fwVer2 = got.ver2;
    return result;
}

VersionTexts CKymorisDoc::GetVersionTexts() const
{
    VersionTexts t;
    // The name is packed into 32 bits with its first character in the lowest byte, and a zero byte
    // ends it early: 0x00434241 gives "ABC".
    for (int i = 0; i < 4; ++i) {
        const char c = char((m_fwName >> (8 * i)) & 0xFF);
        if (c == '\0')
            break;
        t.driveName += c;
    }
    t.driveId1 = m_fwVer1;
    t.driveId2 = m_fwVer2;
    if (const VER_REC* ver = m_manager ? m_manager->Definitions().GetVerRec() : nullptr) {
        // The length is bounded by the array because a name that fills it has no terminating zero.
        t.fileName.assign(ver->name, strnlen(ver->name, sizeof ver->name));
        t.fileId1 = ver->vers1;
        t.fileId2 = ver->vers2;
    }
    return t;
}

bool CKymorisDoc::CheckIdsIfPending()
{
    if (!m_checkIdsPending || !m_manager)
        return true;
    const int result = m_manager->CheckMemAppId();
    // A match leaves the flag set, so the next run compares again. Only a Yes to the question
    // below ends the checks, until definitions are opened again.
    if (result == kVerifyOk)
        return true;
    // Results other than the two known differences lead to the question about identifiers that
    // could not be read.
    const unsigned id = result == kIdMemIdDiffers ? ctlres::MemIdQuestion : result == kIdAppIdDiffers ? ctlres::AppIdQuestion : ctlres::IdReadQuestion;
    if (message(GetResourceString(id), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    m_checkIdsPending = false;
    return true;
}

int CKymorisDoc::LookupSysCommand(std::string_view name, uint16_t* vt) const
{
    return m_manager ? m_manager->LookupSysCommand(name, vt) : -1;
}

// ---- Session identifier and target update ----

bool CKymorisDoc::writeSessionId()
{
    const int ipa = LookupSysCommand("OSC_SESSION");
    // Definitions without this command have no place for the identifier, which is not a failure.
    // checkSessionId answers true in the same case, leaving m_targetDirty alone to decide about an
    // update.
    if (ipa < 1)
        return true;
    std::lock_guard lock(m_linkLock);
    if (!m_link)
        return false;
    m_link->SetParDWord(short(ipa), int32_t(m_sessionId));
    if (!m_link->GetSuccess()) {
        TraceFormat(1, "ERR - Failed to write PAR %d", ipa);
        return false;
    }
    TraceFormat(1, "Session ID is %08X", m_sessionId);
    return true;
}

bool CKymorisDoc::checkSessionId()
{
    const int ipa = LookupSysCommand("OSC_SESSION");
    if (ipa < 1)
        return true;
    std::lock_guard lock(m_linkLock);
    if (!m_link)
        return false;
    // Compared as unsigned so that an identifier with its top bit set, which the link handles as a
    // negative number, still equals m_sessionId.
    const uint32_t target = uint32_t(m_link->GetParDWord(short(ipa)));
    if (!m_link->GetSuccess()) {
        TraceFormat(1, "ERR - Failed to read PAR %d", ipa);
        return false;
    }
    if (target != m_sessionId)
        TraceFormat(1, "Different session ID, target=%08X, kymoris=%08X, ", target, m_sessionId);
    return target == m_sessionId;
}

bool CKymorisDoc::UpdateTarget()
{
    if (!m_manager) {
        ProgramError(kSource, __LINE__);
        return false;
    }
    // The drive is asked for its identifier only when nothing changed on this side. A failed read
    // or a missing link counts as a difference and leads to a full update.
    if (!m_targetDirty && checkSessionId())
        return true;
    TraceText(1, "Start to update data on the target");
    // Both ways out below send UpdatingEnded, so the view can pair the two events.
    tell([](DocumentObserver& v) { v.UpdatingStarted(); });
    std::string failure;
    if (!m_manager->SetSignals()) {
        failure = twoLines(ctlres::TracksSetFailed, m_manager->GetErrorText());
    } else if (!m_manager->SetTrigger()) {
        failure = twoLines(ctlres::TriggerSetFailed, m_manager->GetErrorText());
    } else {
        // Written only after the signals and the trigger were accepted, so a set-up that was
        // refused halfway is not marked with this session's identifier.
        writeSessionId();
        if (m_manager->ReadOscConfig()) {
            m_manager->ApplySignalScales();
            tell([](DocumentObserver& v) { v.UpdatingEnded(); });
            TraceText(1, "End of update of the target");
            // Cleared only once the configuration has been read back; after a failure a set flag
            // stays set.
            m_targetDirty = false;
            return true;
        }
        failure = twoLines(ctlres::ReloadFailed, m_manager->GetErrorText());
    }
    message(failure, MB_OK | MB_ICONERROR);
    tell([](DocumentObserver& v) { v.UpdatingEnded(); });
    return false;
}

// ---- Runs ----

bool CKymorisDoc::ensureConnected(unsigned failure)
{
    if (IsConnected())
        return true;
    const std::string text = cformat("%s\nThe drive is not connected. Connect now?", GetResourceString(failure));
    if (message(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    // Called without a configuration, so it connects with the one already held or stored. It
    // returns nothing, hence the second look at IsConnected.
    ToggleConnection();
    return IsConnected();
}

void CKymorisDoc::beginRun(bool arm)
{
    if (!ensureConnected(ctlres::StartFailed))
        return;
    const AcquisitionRecord* acq = m_manager->CurrentAcquisition();
    // A run without a signal captures nothing, an armed one without a trigger signal never
    // starts: say so and open the page to choose one (1 Signal, 2 Trigger).
    const bool noSignal = !acq || acq->SignalCount() == 0;
    if (noSignal || (arm && !acq->HasTriggerSignal())) {
        message(cformat(noSignal ? "%s\nNo signal is chosen. Choose at least one on the Signal page."
                                 : "%s\nNo trigger signal is chosen. Choose one on the Trigger page.",
                        GetResourceString(ctlres::StartFailed)),
                MB_OK | MB_ICONEXCLAMATION);
        if (acq) {
            m_newAcqPending = noSignal ? 1 : 2;
            AcquisitionProperties();
            m_newAcqPending = 0;
        }
        // The run is not resumed after the sheet, even when a signal was chosen there: the user
        // starts it again.
        return;
    }
    // The identifiers come first, so that a drive the user declines does not receive the set-up on
    // this path.
    if (!CheckIdsIfPending() || !UpdateTarget())
        return;
    if (!(arm ? m_manager->ArmTrigger() : m_manager->ForceTrigger())) {
        message(GetResourceString(ctlres::StartFailed), MB_OK | MB_ICONERROR);
        return;
    }
    tell([&](DocumentObserver& v) { v.WatchStarted(*m_manager, arm ? RunKind::Arm : RunKind::Start); });
}

void CKymorisDoc::StartRun()
{
    if (!m_manager || !m_view) {
        ProgramError(kSource, __LINE__);
        return;
    }
    // The command works as a switch: it starts when idle and stops a running start. In other
    // states, such as an armed run, it does nothing; ArmRun mirrors this for arming.
    switch (m_view->RunState()) {
    case kRunIdle: beginRun(false); break;
    case kRunStart: tell([&](DocumentObserver& v) { v.WatchStopped(*m_manager, RunKind::Start); }); break;
    default: break;
    }
}

void CKymorisDoc::ArmRun()
{
    if (!m_manager || !m_view) {
        ProgramError(kSource, __LINE__);
        return;
    }
    switch (m_view->RunState()) {
    case kRunIdle: beginRun(true); break;
    case kRunArm: tell([&](DocumentObserver& v) { v.WatchStopped(*m_manager, RunKind::Arm); }); break;
    default: break;
    }
}

void CKymorisDoc::StopRun()
{
    if (!m_manager || !m_view)
        return;
    // The kind sent has to match the run being watched, so each state passes its own.
    switch (m_view->RunState()) {
    case kRunStart: tell([&](DocumentObserver& v) { v.WatchStopped(*m_manager, RunKind::Start); }); break;
    case kRunArm: tell([&](DocumentObserver& v) { v.WatchStopped(*m_manager, RunKind::Arm); }); break;
    default: break;
    }
}

bool CKymorisDoc::NewRepeatAcquisition()
{
    if (!m_manager || !m_view) {
        ProgramError(kSource, __LINE__);
        return false;
    }
    const AcquisitionRecord* current = m_manager->CurrentAcquisition();
    if (current && !current->IsUnsaved() && current->AcqFile().empty())
        return true; // nothing in it to keep: the capture goes here
    if (m_manager->AcquisitionCount() >= kMaxRepeatAcquisitions) {
        // The oldest is the lowest index that is not current. With eight records and the first one
        // current, the second is dropped, and the new one brings the count back to eight.
        const AcquisitionRecord* oldest = nullptr;
        for (int i = 0; i < m_manager->AcquisitionCount() && !oldest; ++i)
            if (m_manager->Acquisition(i) != current)
                oldest = m_manager->Acquisition(i);
        if (oldest && oldest->IsUnsaved() &&
            message(cformat(GetResourceString(ctlres::DropUnsavedQuestion), oldest->Name().c_str()),
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
        m_manager->DeleteAcquisition(oldest);
    }
    // What the new one takes over besides the set-up: the signals, the trigger signal and
    // how their tracks were shown.
    std::vector<std::string> signals;
    std::string trigger;
    std::vector<SignalView> views;
    AcqViewState view;
    // Copied by value before NewAcquisition, after which the manager's current acquisition is the
    // new, empty one.
    if (current) {
        for (int i = 0; i < current->SignalCount(); ++i)
            if (const SIGN_REC* rec = current->Signal(i))
                signals.emplace_back(SignalName(*rec));
        if (const SIGN_REC* rec = current->TriggerSignal())
            trigger = SignalName(*rec);
        views = current->SignalViews();
        view = current->View();
    }
    const uint32_t n = m_acqCounter + 1;
    if (!m_manager->NewAcquisition(cformat(GetResourceString(ctlres::DefaultAcqName), int(n)))) {
        tell([](DocumentObserver& v) { v.NewAcquisitionFailed(); });
        return false;
    }
    m_acqCounter = n;
    // The signals are added by name to the acquisition just made, before the trigger and the views
    // that refer to them are set.
    for (const std::string& name : signals)
        m_manager->AddSignal(name);
    m_manager->SetTriggerSignal(trigger);
    if (AcquisitionRecord* made = m_manager->CurrentAcquisition()) {
        for (const SignalView& v : views)
            if (v.valid)
                made->SetSignalView(v.Name(), v);
        made->StoreView(&view);
    }
    // The copied set-up is the one the drive holds: no update before the next run.
    tell([&](DocumentObserver& v) { v.RepeatAcquisitionMade(*m_manager); });
    return true;
}

void CKymorisDoc::ReloadRun(bool arm)
{
    if (!m_manager || !m_view) {
        ProgramError(kSource, __LINE__);
        return;
    }
    // Checked in this order so that no question appears while another run is being watched.
    // UpdateTarget is not called: the set-up is not sent again before the capture is read.
    if (m_view->RunState() != kRunIdle || !ensureConnected(ctlres::StartFailed) || !CheckIdsIfPending())
        return;
    if (!m_manager->WatchAcquisition(arm)) {
        message(GetResourceString(ctlres::StartFailed), MB_OK | MB_ICONERROR);
        return;
    }
    tell([&](DocumentObserver& v) { v.WatchStarted(*m_manager, arm ? RunKind::Arm : RunKind::Start); });
}

} // namespace kym
