// The real libKymorisOCX.so: what its registration writes into the build tree's registry,
// unregistration into a registry of its own, and creation by ProgID through the registry.
#include "control/KymorisOCXLib.h"

#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/sys/SysServices.h"

#include "platform/qt/HostedControl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace kym {
namespace {

constexpr const char* kClsidKey = "CLSID\\{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}";

// Returns an empty string both when the registry file cannot be loaded and when the class has no
// InprocServer32 value, so a caller has to check for empty before using the path.
std::string modulePath()
{
    RegistryTree tree;
    if (!tree.load(registryPath()))
        return {};
    return tree.value(std::string(kClsidKey) + "\\InprocServer32").value_or("");
}

TEST(KymorisOCXModule, RegistrationWritesTheControlPageLibraryAndCategories)
{
    RegistryTree tree;
    ASSERT_TRUE(tree.load(registryPath()));
    const std::string c = kClsidKey;
    // The tree's value is an optional, and an empty optional never equals a string. Each
    // comparison here therefore fails on a missing key as well as on a wrong value.
    EXPECT_EQ(tree.value(c), "KymorisOCX Control");
    EXPECT_EQ(tree.value(c + "\\ProgID"), "KYMORISOCX.KymorisOCXCtrl.1");
    EXPECT_EQ(tree.value("KYMORISOCX.KymorisOCXCtrl.1\\CLSID"), "{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}");
    EXPECT_EQ(tree.value(c + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The registry holds the flags as decimal text: 0x20000 + 0x191 is 131072 + 401 = 131473.
    EXPECT_EQ(tree.value(c + "\\MiscStatus\\1"), "131473"); // 0x20191
    EXPECT_EQ(tree.value(c + "\\TypeLib"), "{422F600E-5A49-41A1-A4A8-D546E4A013B8}");
    EXPECT_EQ(tree.value(c + "\\Version"), "1.0");
    // These two keys are marks that count by being there, so only their existence is checked.
    EXPECT_TRUE(tree.keyExists(c + "\\Insertable"));
    EXPECT_TRUE(tree.keyExists(c + "\\Control"));
    // The module path before the comma depends on the build tree, so only the index part is looked
    // for. A missing value becomes "", where find gives npos and the check fails.
    EXPECT_NE(tree.value(c + "\\ToolboxBitmap32").value_or("").find(", 1"), std::string::npos);
    for (const char* cat : {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"})
        EXPECT_TRUE(tree.keyExists(c + "\\Implemented Categories\\" + cat)) << cat;
    // The value name is a locale id in hexadecimal; 409 is US English.
    EXPECT_EQ(tree.value("Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "409"),
              "Controls that are safely scriptable");
    EXPECT_EQ(tree.value("CLSID\\{F8B7D5F0-834D-425C-80D4-54E4D55D4147}"), "KymorisOCX Property Page");
    EXPECT_EQ(tree.value("KYMORISOCX.KymorisOCXPropPage.1\\CLSID"), "{F8B7D5F0-834D-425C-80D4-54E4D55D4147}");
    EXPECT_TRUE(tree.keyExists("TypeLib\\{422F600E-5A49-41A1-A4A8-D546E4A013B8}\\1.0"));
}

TEST(KymorisOCXModule, CreatedByProgIdAndAnswersBeforeItHasAWindow)
{
    // Starting from a failure code means S_OK can only have come from the creation call.
    HRESULT hr = E_FAIL;
    ComPtr<_DKymorisOCX> ctl = createInstance<_DKymorisOCX>(kKymorisOCXProgId, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(ctl);
    // Starts as the opposite of the expected answer, so a getter that returns S_OK without writing
    // the result is caught.
    bool connected = true;
    EXPECT_EQ(ctl->get_Connected(&connected), S_OK);
    EXPECT_FALSE(connected);
    Variant v;
    EXPECT_EQ(getProperty(ctl.get(), 15, v), S_OK);
    EXPECT_EQ(v.lVal, 0);
}

TEST(KymorisOCXModule, ThePropertyPageIsGeneralWithOneStaticText)
{
    ComPtr<IDispatch> page = createInstance<IDispatch>(kKymorisOCXPropPageProgId);
    ASSERT_TRUE(page);
    Variant caption;
    ASSERT_EQ(getProperty(page.get(), 1, caption), S_OK);
    // A BSTR carries its own length, so the view is built from SysStringLen instead of searching
    // for a terminator. It copies nothing and is valid only while caption lives.
    EXPECT_EQ(std::u16string_view(caption.bstrVal, SysStringLen(caption.bstrVal)), u"General");
    std::string error;
    auto host = HostedControl::host(page.get(), 300, 200, &error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->controlWidget()->findChildren<QLabel*>().size(), 1);
    // findChildren searches at every depth and matches derived classes, so push buttons, check
    // boxes and radio buttons would all be found.
    EXPECT_TRUE(host->controlWidget()->findChildren<QAbstractButton*>().isEmpty());
}

TEST(KymorisOCXModule, UnregisteringRemovesTheClassesAndKeepsTheCategoryMarks)
{
    // Read before KYMORIS_REGISTRY is redirected, because the new registry has no entry for the
    // module yet.
    const std::string module = modulePath();
    ASSERT_FALSE(module.empty());
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kymocx-reg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string reg = (dir / "registry.ini").string();
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string before = getenv("KYMORIS_REGISTRY") ? getenv("KYMORIS_REGISTRY") : "";
    setenv("KYMORIS_REGISTRY", reg.c_str(), 1);
    auto doRegister = reinterpret_cast<DllRegisterServerFn>(moduleEntryPoint(module, "DllRegisterServer"));
    auto doUnregister = reinterpret_cast<DllUnregisterServerFn>(moduleEntryPoint(module, "DllUnregisterServer"));
    ASSERT_TRUE(doRegister && doUnregister);
    EXPECT_EQ(doRegister(), S_OK);
    EXPECT_EQ(doUnregister(), S_OK);
    RegistryTree tree;
    ASSERT_TRUE(tree.load(reg));
    // The value is tested, not the key: the category mark checked below lies under this same CLSID
    // key, so the key outlives the class registration.
    EXPECT_FALSE(tree.value(kClsidKey));
    EXPECT_FALSE(tree.keyExists("KYMORISOCX.KymorisOCXCtrl.1"));
    EXPECT_FALSE(tree.keyExists("TypeLib\\{422F600E-5A49-41A1-A4A8-D546E4A013B8}\\1.0"));
    EXPECT_TRUE(tree.keyExists(std::string(kClsidKey) +
                               "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));

    // A registry that cannot be written: the first step, the type library, fails.
    setenv("KYMORIS_REGISTRY", "/proc/kym-no-folder/registry.ini", 1);
    // Folders cannot be created under /proc even by root, so this failure does not depend on the
    // rights of the user running the test.
    EXPECT_EQ(doRegister(), SELFREG_E_TYPELIB);
    EXPECT_EQ(doUnregister(), SELFREG_E_TYPELIB);
    setenv("KYMORIS_REGISTRY", before.c_str(), 1);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kym
