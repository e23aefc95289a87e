// The real libZuGraph3.so: created by ProgID through the class registry, hosted in a
// container window, registered into and removed from a registry of its own.
#include "chart/ZuGraph3Lib.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace kym {
namespace {

// Asks the registry for the library that serves the control, so the entry points tested are those
// of the registered module. The result is empty if the registry cannot be loaded or has no such
// entry.
std::string modulePath()
{
    std::string path;
    RegistryTree tree;
    if (tree.load(registryPath()))
        path = tree.value("CLSID\\{E41965B0-3BDC-4F58-8549-E2CE4045E322}\\InprocServer32").value_or("");
    return path;
}

TEST(ZuGraph3Module, CreatedByProgIdOnly)
{
    HRESULT hr = E_FAIL;
    ComPtr<IZuGraphCtl3> ctl = createInstance<IZuGraphCtl3>("ZuGraph3.ZuGraphCtl3", &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(ctl);
    // These two objects are temporaries and are released at once, so only ctl still holds the
    // module.
    EXPECT_TRUE(createInstance<IZuGraphCtl3>("ZuGraph3.ZuGraphCtl3.1"));
    EXPECT_TRUE(createInstance<IDispatch>("{E41965B0-3BDC-4F58-8549-E2CE4045E322}"));

    EXPECT_FALSE(createInstance<ITrack3>("ZuGraph3.Track3", &hr));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    // Going straight to the module's class factory shows that the inner classes are refused by the
    // module itself, and not merely absent from the registry.
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(moduleEntryPoint(modulePath(), "DllGetClassObject"));
    ASSERT_NE(getClass, nullptr);
    ComPtr<IClassFactory> factory;
    for (const Guid& clsid : {CLSID_Track3, CLSID_TrackCollection3, CLSID_DescString3})
        EXPECT_EQ(getClass(clsid, IClassFactory::iid, factory.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClass(CLSID_ZuGraphCtl3, IClassFactory::iid, factory.putVoid()), S_OK);

    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(moduleEntryPoint(modulePath(), "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The module must stay loaded while the control or the factory is alive. Both are released
    // before the second query; a reference still held would keep the answer at S_FALSE.
    EXPECT_EQ(canUnload(), S_FALSE);
    ctl = nullptr;
    factory = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

// The tracks are reachable only once the control has a window. The layout is then checked for a
// 600 by 400 host, and again with the track list hidden.
TEST(ZuGraph3Module, HostedWindowCreatesTheCollection)
{
    ComPtr<IZuGraphCtl3> ctl = createInstance<IZuGraphCtl3>("ZuGraph3.ZuGraphCtl3");
    ASSERT_TRUE(ctl);
    VARIANT tracks{};
    EXPECT_EQ(ctl->get_Tracks(&tracks), E_FAIL); // no window yet

    std::string error;
    auto hosted = HostedControl::host(ctl.get(), 600, 400, &error);
    ASSERT_TRUE(hosted) << error;
    // Lets pending window events run, so the control is laid out before its parts are measured.
    hosted->pump(50);
    ASSERT_EQ(ctl->get_Tracks(&tracks), S_OK);
    EXPECT_EQ(tracks.vt, VT_DISPATCH);
    // Releases the collection reference that get_Tracks returned.
    VariantClear(&tracks);

    QWidget* w = hosted->controlWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "GraphCtl_class");
    int32_t width = 0, height = 0;
    ctl->get_GraphHDim(&width);
    ctl->get_GraphVDim(&height);
    EXPECT_EQ(width, 540);
    EXPECT_EQ(height, 275);
    auto* slider = w->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->geometry(), QRect(70, 300, 460, 17));
    EXPECT_EQ(slider->maximum(), 1000);
    EXPECT_EQ(slider->value(), 1000);

    // Hiding the list gives its room to the graph, whose height grows from 275 to 355.
    ctl->put_ViewList(0);
    EXPECT_FALSE(w->findChild<QWidget*>("TrackList")->isVisible());
    ctl->get_GraphVDim(&height);
    EXPECT_EQ(height, 355);
    hosted.reset();
}

TEST(ZuGraph3Module, RegistersAndUnregistersItsKeys)
{
    std::string module = modulePath();
    // The path is read before the registry is redirected, because the new file has no entry for
    // the module yet.
    ASSERT_FALSE(module.empty());
    auto reg = reinterpret_cast<DllRegisterServerFn>(moduleEntryPoint(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(moduleEntryPoint(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);

    // The process id keeps test runs at the same time from sharing one file.
    auto file = std::filesystem::temp_directory_path() / ("zugraph3-reg-" + std::to_string(currentProcessId()) + ".ini");
    std::string saved = registryPath();
    // From here the module writes to the temporary file. This must come before reg(), or the
    // registration would go into the registry the other tests use.
    setenv("KYMORIS_REGISTRY", file.string().c_str(), 1);
    ASSERT_EQ(reg(), S_OK);
    RegistryTree tree;
    ASSERT_TRUE(tree.load(file.string()));
    const std::string key = "CLSID\\{E41965B0-3BDC-4F58-8549-E2CE4045E322}";
    EXPECT_EQ(tree.value("ZuGraph3.ZuGraphCtl3"), "ZuGraphCtl3 Class");
    EXPECT_EQ(tree.value("ZuGraph3.ZuGraphCtl3\\CurVer"), "ZuGraph3.ZuGraphCtl3.1");
    EXPECT_EQ(tree.value("ZuGraph3.ZuGraphCtl3.1\\CLSID"), "{E41965B0-3BDC-4F58-8549-E2CE4045E322}");
    EXPECT_EQ(tree.value(key), "ZuGraphCtl3 Class");
    EXPECT_EQ(tree.value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The expected text contains the module's own path, so registration must record where the
    // library really is.
    EXPECT_EQ(tree.value(key + "\\ToolboxBitmap32"), module + ", 101");
    EXPECT_EQ(tree.value(key + "\\MiscStatus"), "0");
    EXPECT_EQ(tree.value(key + "\\MiscStatus\\1"), "131473");
    EXPECT_EQ(tree.value(key + "\\TypeLib"), "{DAA56B4F-0A38-485C-A683-B3FC2989AE8A}");
    EXPECT_EQ(tree.value(key + "\\Version"), "1.0");
    // Only the presence of these keys is checked, not a value.
    for (const char* empty : {"\\Programmable", "\\Control", "\\Insertable"})
        EXPECT_TRUE(tree.keyExists(key + empty)) << empty;
    EXPECT_TRUE(tree.keyExists("TypeLib\\{DAA56B4F-0A38-485C-A683-B3FC2989AE8A}"));
    EXPECT_FALSE(tree.keyExists("ZuGraph3.Track3"));

    ASSERT_EQ(unreg(), S_OK);
    // The tree holds what was read at the last load, so it must be loaded again to see the
    // removal.
    ASSERT_TRUE(tree.load(file.string()));
    EXPECT_FALSE(tree.keyExists("ZuGraph3.ZuGraphCtl3"));
    EXPECT_FALSE(tree.keyExists(key));
    EXPECT_FALSE(tree.keyExists("TypeLib\\{DAA56B4F-0A38-485C-A683-B3FC2989AE8A}"));
    // Tests that run later in this process need the former registry to create the control.
    setenv("KYMORIS_REGISTRY", saved.c_str(), 1);
    std::filesystem::remove(file);
    // The registry's lock file lies beside the data file and has to be removed separately.
    std::filesystem::remove(file.string() + ".lock");
}

} // namespace
} // namespace kym
