// A document double for the control's tests: a real manager over the example drive's
// definitions when asked, a connection flag that toggles, and the calls it received.
#pragma once

#include "control/KymorisDocIntf.h"

#include "target/OscMng.h"

#include <memory>
#include <string>
#include <vector>

namespace kym::test {

// One object plays both roles: the manager gets it as its document and the control's view reaches
// it through CKymorisDocIntf. Most operations only add a line to calls, in the order received, and
// do not touch the manager.
class FakeDocument : public CKymorisDocIntf, public COscDocIntf {
public:
    std::vector<std::string> calls;
    bool connected = false;
    // Returned by the open, new, load and save calls; set it to false to play a document that
    // refuses. The call is recorded either way.
    bool operationResult = true;
    // Not owned, and null until SetView is called.
    CKymorisViewIntf* view = nullptr;
    // Null until LoadExample has run, and Manager() then returns null as well.
    std::unique_ptr<COscMng> manager;
    std::string defsPath;

    // Loads the example drive and hands the manager to the view, as opening a file does.
    bool LoadExample()
    {
        manager = std::make_unique<COscMng>();
        manager->SetDocument(this);
        // Set before the file is opened, so both path getters return it even if opening fails.
        defsPath = KYM_EXAMPLE_OSC;
        if (!manager->OpenDefinitions(defsPath))
            return false;
        manager->NewAcquisition("Acquisition1");
        // The view gets the manager's address as an integer, after the first acquisition exists. A
        // view set later is not told.
        if (view)
            view->Notify(kNotifyClearChart, reinterpret_cast<std::intptr_t>(manager.get()));
        return true;
    }

    std::string DefinitionsPath() const override { return defsPath; }

    void SetView(CKymorisViewIntf* v) override { view = v; }
    COscMng* Manager() override { return manager.get(); }
    // There are no run operations behind this double, so code under test must cope with null here.
    COscRunIntf* RunOps() override { return nullptr; }
    std::string DefinitionsFilePath() const override { return defsPath; }
    int OpenLastDoc() override { calls.push_back("OpenLastDoc"); return 0; }
    // Records the path and flag, as in "OpenDefFile a.osc 0", and loads nothing.
    int OpenDefFile(const std::string& p, int flag) override
    {
        calls.push_back("OpenDefFile " + p + " " + std::to_string(flag));
        return operationResult ? 1 : 0;
    }
    bool NewAcquisition(const std::string& n) override { calls.push_back("New " + n); return operationResult; }
    bool LoadAcquisition(const std::string& p) override { calls.push_back("Load " + p); return operationResult; }
    bool SaveAcquisition(const std::string& p) override { calls.push_back("Save " + p); return operationResult; }
    void CloseCurrentAcquisition() override { calls.push_back("CloseCurrent"); }
    void CloseAllAcquisitions() override { calls.push_back("CloseAll"); }
    void AcquisitionProperties() override { calls.push_back("Properties"); }
    void ToggleConnection() override
    {
        calls.push_back("Toggle");
        connected = !connected;
    }
    bool IsConnected() const override { return connected; }
    void CommSettings() override { calls.push_back("CommSettings"); }
    void SetTargetDirty() override { calls.push_back("Dirty"); }
    void StartRun() override { calls.push_back("StartRun"); }
    void ArmRun() override { calls.push_back("ArmRun"); }
    // The flag is recorded as a word, so a test can tell the two kinds of reload apart.
    void ReloadRun(bool arm) override { calls.push_back(arm ? "Reload arm" : "Reload start"); }
    // The numbers all differ, so a mix-up of two fields shows in the text.
    VersionTexts GetVersionTexts() const override { return {"DRV1", 3, 4, "FILE", 5, 6}; }
};

} // namespace kym::test
