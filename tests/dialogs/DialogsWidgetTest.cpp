// The dialogs' widgets on the offscreen platform: typing and clicking reach the
// acquisition or the real chart (created by class id, called by DISPID); Cancel leaves
// both untouched.
#include "dialogs/DispatchTracksChart.h"
#include "dialogs/qt/ColorButton.h"
#include "dialogs/qt/OscPropSheet.h"
#include "dialogs/qt/QtOscDialogs.h"
#include "dialogs/qt/TracksPropDialog.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"
#include "target/OscMng.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace kym {
namespace {

using test::QtTest;

// Replaces the text as a user would, by key events, so the field's edit handling runs for the
// emptied field and again after each character. Typing "500" passes through "", "5" and "50", and
// the dialog has to cope with those states.
void Type(QLineEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Sends a real press and release to the middle of the button instead of calling its slot, so the
// button's own mouse handling takes part.
void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
// On the box itself: the middle of a wide check box is past its label.
void Click(QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Clicks the row as a user would. The item's rectangle is in viewport coordinates, so the click
// goes to the viewport, and the row has to be scrolled into view. A missing row ends this helper
// alone; the calling test runs on with a failure recorded.
void SelectRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Acts on the colour popup once the button has opened it (the click that opens it waits
// inside the popup's own event loop).
void OnPopup(ColorButton* button, std::function<void(ColorPopup*)> act)
{
    // Call this before the click, because the click does not return until the popup closes. The
    // timer polls every 5 ms until the popup is visible.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, button, act] {
        if (ColorPopup* popup = button->OpenPopup(); popup && popup->isVisible()) {
            // Stopped before act runs: act may enter an event loop of its own, where a running
            // timer would fire again and repeat the action.
            timer->stop();
            timer->deleteLater();
            act(popup);
        }
    });
    timer->start();
}

// Starts each test with Speed as the one sampled signal and also as the trigger, and with 1000
// samples set. The expected texts and counts below build on that.
class SheetWidgets : public QtTest {
protected:
    void SetUp() override
    {
        acq->AddSignal(defs.speed);
        acq->SetTriggerSignal(defs.speed);
        acq->Setup().samples = 1000;
    }
    // defs comes before acq because acq is built from it and refers to its owner. Members are
    // destroyed in reverse order, so the acquisition goes first.
    test::DialogDefs defs;
    std::unique_ptr<AcquisitionRecord> acq = defs.NewAcquisition();
    // Takes the place of message boxes and the colour dialog with answers queued by the test, and
    // records what was shown.
    test::ScopedScriptedUi ui;
};

TEST_F(SheetWidgets, PagesInOrderWithoutApply)
{
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageSignal);
    EXPECT_EQ(sheet.windowTitle(), "Acquisition properties");
    ASSERT_EQ(sheet.Tabs()->count(), 3);
    EXPECT_EQ(sheet.Tabs()->tabText(0), "General");
    EXPECT_EQ(sheet.Tabs()->tabText(1), "Signal");
    EXPECT_EQ(sheet.Tabs()->tabText(2), "Trigger");
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    for (QAbstractButton* b : sheet.findChildren<QAbstractButton*>())
        EXPECT_NE(b->text(), "Apply");
    // The sheet opened on the Signal page, so the Trigger page's model has not been opened yet. A
    // page that has not been shown has no edits of its own to store.
    EXPECT_FALSE(sheet.Model().PageOpened(CDlgPSOscProp::kPageTrigger)) << "opened only when shown";
    EXPECT_EQ(sheet.Signal()->SampleTimeEdit()->text(), "0.25");
    // One signal may use 8192 samples, and 8192 × 0.25 ms = 2048 ms. The 1000 samples come from
    // SetUp.
    EXPECT_EQ(sheet.Signal()->DurationLabel()->text(), "of 2048.00 ms ( 1000 of 8192 samples )");
}

// Walks through the three pages in one sheet to separate two kinds of edit: signals, sample time,
// duration and delay change the acquisition at once, while the name, trigger level and slope are
// checked after OK.
TEST_F(SheetWidgets, TypingReachesTheAcquisitionAndOkStoresTheRest)
{
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageGeneral);
    sheet.show();
    Type(sheet.General()->NameEdit(), "Run 7");
    EXPECT_EQ(acq->Name(), "Acquisition1") << "the name waits for OK";

    sheet.Tabs()->setCurrentIndex(CDlgPSOscProp::kPageSignal);
    SignalPageWidget* sig = sheet.Signal();
    // Row 0 is Angle although torque and Current were added to the definitions before it, so the
    // row numbers here do not follow the order of adding.
    SelectRow(sig->AvailableList(), 0); // Angle
    Click(sig->AddButton());
    EXPECT_EQ(acq->SignalCount(), 2);
    EXPECT_EQ(acq->Signal(1), defs.angle);
    // Sample time goes first, because the duration is turned into samples with it: 500 ms at 1 ms
    // each gives 500 samples.
    Type(sig->SampleTimeEdit(), "1");
    Type(sig->DurationEdit(), "500");
    EXPECT_EQ(acq->Setup().rate, 3) << "edits reach the acquisition while the sheet is open";
    EXPECT_EQ(acq->Setup().samples, 500);
    EXPECT_EQ(sig->EffectiveLabel()->text(), "Effective: 1.00 ms");
    // With two signals the limit is 4096 samples, half of what one signal had. At 1 ms per sample
    // that is also 4096 ms, and the field is rewritten while typing, without waiting for OK.
    Type(sig->DurationEdit(), "99999");
    EXPECT_EQ(sig->DurationEdit()->text(), "4096");
    EXPECT_EQ(acq->Setup().samples, 4096);

    sheet.Tabs()->setCurrentIndex(CDlgPSOscProp::kPageTrigger);
    TriggerPageWidget* trg = sheet.Trigger();
    EXPECT_EQ(trg->ChosenList()->count(), 1);
    // An acquisition has one trigger at most, so Add stays disabled until the chosen signal is
    // removed. That is why each change of trigger below starts with Remove.
    EXPECT_FALSE(trg->AddButton()->isEnabled());
    SelectRow(trg->ChosenList(), 0);
    Click(trg->RemoveButton());
    EXPECT_FALSE(acq->HasTriggerSignal());
    SelectRow(trg->AvailableList(), 0); // Edge, a bit signal
    Click(trg->AddButton());
    EXPECT_EQ(acq->TriggerSignal(), defs.edge);
    // A bit signal has no level to cross, so the field is disabled for Edge and comes back once
    // Level is chosen.
    EXPECT_FALSE(trg->LevelEdit()->isEnabled());
    SelectRow(trg->ChosenList(), 0);
    Click(trg->RemoveButton());
    SelectRow(trg->AvailableList(), 1); // Level, uint16 × 2
    Click(trg->AddButton());
    EXPECT_TRUE(trg->LevelEdit()->isEnabled());
    // Level is scaled by 2, so the 300 typed here is stored as 150 on OK.
    Type(trg->LevelEdit(), "300");
    // The key press needs the focus on the combo box. One step down moves the selection to "Neg",
    // which OK stores as slope 2.
    trg->SlopeCombo()->setFocus();
    QTest::keyClick(trg->SlopeCombo(), Qt::Key_Down);
    EXPECT_EQ(trg->SlopeCombo()->currentText(), "Neg");
    Type(trg->DelayEdit(), "10");
    // The sample time is 1 ms by now, so a delay of 10 ms becomes an offset of 10 samples, and it
    // arrives before OK is pressed.
    EXPECT_EQ(acq->Setup().trgOffset, 10);
    EXPECT_EQ(trg->EffectiveLabel()->text(), "Effective: 10.00 ms");

    Click(sheet.OkButton());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(acq->Name(), "Run 7");
    EXPECT_FLOAT_EQ(acq->Setup().trgLevel, 150.0f);
    EXPECT_EQ(acq->Setup().trgSlope, 2);
    EXPECT_EQ(acq->TriggerSignal(), defs.level);
    // 300 lies within the range of a scaled uint16 signal, so OK had nothing to ask.
    EXPECT_TRUE(ui.ui.shown().empty());
}

// The trigger is Speed, an int16 signal, so 99999 lies above its highest level of 32767. OK asks
// what to do: No returns to the field with the text as typed, Yes stores the nearest limit.
TEST_F(SheetWidgets, OutOfRangeLevelKeepsTheSheetOpen)
{
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageTrigger);
    sheet.show();
    Type(sheet.Trigger()->LevelEdit(), "99999");
    // Leaves the Trigger page before pressing OK, so the check further down proves that the sheet
    // itself turns back to the page with the bad value.
    sheet.Tabs()->setCurrentIndex(CDlgPSOscProp::kPageGeneral);
    ui.ui.answerMessageBox(IDNO, "Trigger level is out of range");
    Click(sheet.OkButton());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), CDlgPSOscProp::kPageTrigger);
    EXPECT_EQ(sheet.Trigger()->LevelEdit()->text(), "99999");

    // The second OK raises the question again, because the text is still out of range. The answer
    // has to be queued before the click.
    ui.ui.answerMessageBox(IDYES);
    Click(sheet.OkButton());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(acq->Setup().trgLevel, 32767.0f);
}

// Edits only fields that wait for OK. Edits such as the duration reach the acquisition while the
// sheet is open, so they would not suit this test.
TEST_F(SheetWidgets, CancelLeavesWhatOkWouldStore)
{
    // A copy, not a reference: comparing the setup with itself at the end would prove nothing.
    const OscSetup before = acq->Setup();
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageGeneral);
    sheet.show();
    Type(sheet.General()->NameEdit(), "Other name");
    sheet.Tabs()->setCurrentIndex(CDlgPSOscProp::kPageTrigger);
    Type(sheet.Trigger()->LevelEdit(), "12");
    Click(sheet.CancelButton());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(acq->Name(), "Acquisition1");
    EXPECT_TRUE(acq->Setup() == before);
    EXPECT_EQ(acq->TriggerSignal(), defs.speed);
}

// A keystroke in the duration field must not disturb the signal list. Refilling the list on each
// edit could lose both the scroll position and the current row, so both are checked.
TEST_F(SheetWidgets, TypingLeavesTheSignalListsWhereTheUserScrolledThem)
{
    // The names are collected before the first c_str() is taken, because a growing vector moves
    // its strings. The vector also lives to the end of the test, so the pointers passed on stay
    // valid.
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i)
        names.push_back("Signal" + std::to_string(100 + i));
    for (int i = 0; i < 80; ++i)
        defs.owner.Add(test::MakeSignal(names[std::size_t(i)].c_str(), 20 + i));
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageSignal);
    sheet.show();
    QListWidget* list = sheet.Signal()->AvailableList();
    SelectRow(list, 1);
    QScrollBar* bar = list->verticalScrollBar();
    // Makes sure that the list really scrolls. With a maximum of 0 the comparison after typing
    // would hold whatever the list did.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    Type(sheet.Signal()->DurationEdit(), "100");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(SheetWidgets, SingleByteNamesShowAsTheirCharacters)
{
    // Definitions and acquisition files keep their bytes: UTF-8 when valid, else Windows-1252.
    defs.owner.Add(test::MakeSignal("\xDC" "bertemperatur", 8));
    // C2 B0 is a valid UTF-8 sequence for the degree sign, so it shows as one character and not as
    // the two that Windows-1252 would give.
    defs.owner.Add(test::MakeSignal("Drehzahl \xC2\xB0", 9));
    // C4 opens a two-byte UTF-8 sequence, but the text ends there. It is therefore not valid UTF-8
    // and is read as Windows-1252, where C4 is "Ä".
    acq->SetName("Messung \xC4");
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageGeneral);
    sheet.show();
    EXPECT_EQ(sheet.General()->NameEdit()->text(), QString::fromUtf8("Messung \u00C4"));
    sheet.Tabs()->setCurrentIndex(CDlgPSOscProp::kPageSignal);
    QStringList names;
    for (int i = 0; i < sheet.Signal()->AvailableList()->count(); ++i)
        names << sheet.Signal()->AvailableList()->item(i)->text();
    EXPECT_TRUE(names.contains(QString::fromUtf8("\u00DCbertemperatur"))) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(QString::fromUtf8("Drehzahl \u00B0"))) << names.join(", ").toStdString();
    Click(sheet.OkButton());
    // The field shows the name as Unicode text, and writing that back as UTF-8 would turn the one
    // byte C4 into two. OK on an untouched name must therefore leave the stored bytes alone.
    EXPECT_EQ(acq->Name(), "Messung \xC4") << "a name left as it was keeps its bytes";

    // The literal is split because a hex escape takes in all the hex digits that follow it, and
    // the "f" of "fung" is one.
    NewAcqDialog dlg("Pr\xFC" "fung");
    EXPECT_EQ(dlg.NameEdit()->text(), QString::fromUtf8("Pr\u00FCfung"));
}

TEST_F(SheetWidgets, NewAcquisitionName)
{
    NewAcqDialog dlg("Acquisition3");
    EXPECT_EQ(dlg.windowTitle(), "New acquisition");
    EXPECT_EQ(dlg.NameEdit()->text(), "Acquisition3");
    ASSERT_NE(dlg.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dlg.findChild<QLabel*>()->text(), "Name of the new acquisition");
    Type(dlg.NameEdit(), "Startup");
    EXPECT_EQ(dlg.Name(), "Startup");
}

// Acts on the next modal dialog once it is up.
void OnNextModal(std::function<void(QWidget*)> act)
{
    // Works like OnPopup but waits for whichever modal dialog is active. Call it before the call
    // that opens the dialog, since that call blocks until the dialog closes.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Goes through the same port twice: first with no dialogs installed, where both calls answer as if
// cancelled, then with the Qt dialogs in place.
TEST_F(SheetWidgets, OpenedModallyThroughTheControlsPort)
{
    EXPECT_EQ(oscDialogs().AskNewName({}, "Acquisition2"), std::nullopt) << "headless: Cancel";
    EXPECT_EQ(oscDialogs().AcquisitionProperties({}, acq.get(), false, 0), IDCANCEL);

    InstallQtOscDialogs();
    OnNextModal([](QWidget* w) {
        auto* dlg = dynamic_cast<NewAcqDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        Type(dlg->NameEdit(), "Ramp test");
        // Closing the dialog lets the blocked AskNewName call return with the typed name.
        dlg->accept();
    });
    EXPECT_EQ(oscDialogs().AskNewName({}, "Acquisition2"), "Ramp test");

    OnNextModal([](QWidget* w) {
        auto* sheet = dynamic_cast<OscPropSheet*>(w);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), CDlgPSOscProp::kPageSignal);
        Type(sheet->Signal()->DurationEdit(), "100");
        Click(sheet->OkButton());
    });
    EXPECT_EQ(oscDialogs().AcquisitionProperties({}, acq.get(), false, CDlgPSOscProp::kPageSignal), IDOK);
    // The sample time is still 0.25 ms, so 100 ms make 400 samples.
    EXPECT_EQ(acq->Setup().samples, 400);
    // The port is global to the process. Clearing it keeps later tests from opening real dialogs
    // that nobody would close.
    setOscDialogs(nullptr);
}

// The real chart, hosted so that it has its tracks collection, with two tracks.
class TracksWidgets : public QtTest {
protected:
    void SetUp() override
    {
        // Starts as a failure, so the check below cannot pass on a value that was simply left
        // over.
        HRESULT hr = E_FAIL;
        chart = createInstance<IDispatch>("{E41965B0-3BDC-4F58-8549-E2CE4045E322}", &hr);
        ASSERT_EQ(hr, S_OK) << "the chart is created by class id from the build tree's registry";
        std::string error;
        hosted = HostedControl::host(chart.get(), 600, 400, &error);
        ASSERT_TRUE(hosted) << error;
        for (const char* name : {"Speed", "Torque"})
            ASSERT_EQ(callMethod(chart.get(), 7, {Variant(name)}), S_OK);
        // The first argument is the sample value. The three values give a data range of -2 to 8,
        // which the adapter test reads back and the Center button works from.
        for (double v : {-2.0, 8.0, 3.0})
            ASSERT_EQ(callMethod(Track(0).get(), 16, {Variant(v), Variant(v + 10)}), S_OK);
        // Creates user strings 1 and 2 with known texts. Applying the dialog replaces them with
        // the time per division and the time difference, so "s1" still being there means that
        // nothing was applied.
        ASSERT_EQ(callMethod(chart.get(), 27, {Variant("s1"), Variant(10), Variant(10), Variant(int16_t(1))}), S_OK);
        ASSERT_EQ(callMethod(chart.get(), 27, {Variant("s2"), Variant(10), Variant(30), Variant(int16_t(1))}), S_OK);
        // Members 3 and 4 of a track are its visible minimum and maximum. A range of 0 to 10 makes
        // the first division value 1.000.
        ASSERT_EQ(putProperty(Track(0).get(), 3, Variant(0.0)), S_OK);
        ASSERT_EQ(putProperty(Track(0).get(), 4, Variant(10.0)), S_OK);
        ASSERT_TRUE(mng.NewAcquisition("Acq"));
        // The signal has the same name as the first track. Apply finds the place to store the
        // track's view by that name.
        mng.CurrentAcquisition()->AddSignal(&speedRec);
    }
    void TearDown() override
    {
        // The host goes before the test's own reference, so the chart is still alive while its
        // hosting is taken down.
        hosted.reset();
        chart = nullptr;
    }

    // Fetches the track afresh from the chart on each call, and returns null when the chart gives
    // back anything but an object.
    ComPtr<IDispatch> Track(int32_t i)
    {
        Variant v;
        getProperty(chart.get(), 12, v, {Variant(i)});
        ComPtr<IDispatch> t;
        if (v.vt == VT_DISPATCH && v.pdispVal) {
            // attach takes over a reference without adding one, and the variant still holds its
            // own. The extra AddRef gives the returned pointer a reference to release.
            v.pdispVal->AddRef();
            t.attach(v.pdispVal);
        }
        return t;
    }
    // Reads the chart directly by member id, bypassing the adapter, so an error in the adapter
    // cannot hide itself in a test's expectations.
    double TrackReal(int32_t i, DISPID id)
    {
        Variant v;
        getProperty(Track(i).get(), id, v);
        return v.toDouble();
    }
    std::string UserString(int32_t i)
    {
        Variant v;
        getProperty(chart.get(), 30, v, {Variant(i)});
        return v.toUtf8();
    }

    ComPtr<IDispatch> chart;
    std::unique_ptr<HostedControl> hosted;
    COscMng mng;
    SIGN_REC speedRec = test::MakeSignal("Speed", 1);
};

// Follows edits from the dialog to the chart and to the acquisition's stored view, once through
// Apply and once through OK.
TEST_F(TracksWidgets, ApplyAndOkReachTheChartAndTheAcquisition)
{
    DispatchTracksChart access(chart.get());
    TracksPropDialog dlg(&access, &mng, "Speed");
    dlg.show();
    ASSERT_EQ(dlg.TrackList()->count(), 2);
    EXPECT_EQ(dlg.TrackList()->currentRow(), 0);
    EXPECT_EQ(dlg.DivEdit()->text(), "1.000");
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());

    Type(dlg.DivEdit(), "3");
    // Ten divisions of 3 span 30, and both ends fall on multiples of 3: -9 and 21.
    EXPECT_EQ(dlg.MinEdit()->text(), "-9.000");
    EXPECT_EQ(dlg.MaxEdit()->text(), "21.000");
    Type(dlg.UnitEdit(), "rpm");
    Click(dlg.DigitalCheck());
    Click(dlg.GridCheck());
    Click(dlg.MeasureBarsCheck());
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(TrackReal(0, 3), 0.0) << "nothing reaches the chart before Apply";
    Click(dlg.ApplyButton());
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(TrackReal(0, 3), -9.0);
    EXPECT_DOUBLE_EQ(TrackReal(0, 4), 21.0);
    Variant um, digital, grid, measure;
    getProperty(Track(0).get(), 2, um);
    getProperty(Track(0).get(), 22, digital);
    getProperty(chart.get(), 1, grid);
    getProperty(chart.get(), 5, measure);
    EXPECT_EQ(um.toUtf8(), "rpm");
    EXPECT_EQ(digital.toInt32(), 0) << "the chart's tracks start digital; the click cleared it";
    EXPECT_EQ(grid.toInt32(), 0) << "the chart starts with its grid and measure bars on";
    EXPECT_EQ(measure.toInt32(), 0);
    EXPECT_EQ(UserString(1), "Time/div : 10.00 ms");
    EXPECT_EQ(UserString(2), "") << "no measure bars, no time difference";
    Click(dlg.MeasureBarsCheck());
    Click(dlg.ApplyButton());
    // Matches the prefix only: rfind with position 0 can find the text nowhere but at the start.
    // The measure bars are on again, so there is a difference to show.
    EXPECT_EQ(UserString(2).rfind("Time diff: ", 0), 0u) << UserString(2);
    SignalView view;
    // The acquisition has one signal, so there is one view, even though the chart has two tracks.
    ASSERT_EQ(mng.CurrentAcquisition()->SignalViews().size(), 1u);
    view = mng.CurrentAcquisition()->SignalViews()[0];
    EXPECT_TRUE(view.valid);
    EXPECT_DOUBLE_EQ(view.min, -9.0);
    EXPECT_EQ(view.digital, 0);

    SelectRow(dlg.TrackList(), 0);
    // Centres the view on zero. The sample furthest from zero is 8, and a margin of a tenth gives
    // ±8.8; a span of 17.6 over ten divisions is 1.76.
    Click(dlg.CenterButton());
    EXPECT_EQ(dlg.MinEdit()->text(), "-8.800");
    EXPECT_EQ(dlg.MaxEdit()->text(), "8.800");
    EXPECT_EQ(dlg.DivEdit()->text(), "1.760");
    Click(dlg.OkButton());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(TrackReal(0, 4), 8.8);
}

// A signal named in Windows-1252 ("é" as the byte 0xE9) comes back from the chart's wide
// track name as UTF-8; Apply still stores its view, under the name's own bytes.
TEST_F(TracksWidgets, ApplyStoresTheViewOfASignalNamedInWindows1252)
{
    // Split after the escape because the next letter, "e", is a hex digit and would be read as
    // part of it.
    const char* name = "Vitesse r\xE9" "elle";
    ASSERT_EQ(callMethod(chart.get(), 7, {Variant(name)}), S_OK);
    SIGN_REC rec = test::MakeSignal(name, 13);
    ASSERT_TRUE(mng.CurrentAcquisition()->AddSignal(&rec));
    DispatchTracksChart access(chart.get());
    TracksPropDialog dlg(&access, &mng, "");
    dlg.show();
    ASSERT_EQ(dlg.TrackList()->count(), 3);
    SelectRow(dlg.TrackList(), 2);
    Type(dlg.MaxEdit(), "42");
    Click(dlg.ApplyButton());
    EXPECT_DOUBLE_EQ(TrackReal(2, 4), 42.0);
    const std::vector<SignalView>& views = mng.CurrentAcquisition()->SignalViews();
    ASSERT_EQ(views.size(), 2u);
    // Compares the bytes, so a view stored under the UTF-8 form of the name would fail here.
    EXPECT_EQ(views[1].Name(), name);
    EXPECT_TRUE(views[1].valid);
    EXPECT_DOUBLE_EQ(views[1].max, 42.0);
    // rec is local to this test while mng belongs to the fixture and lives longer. Removing the
    // signal keeps the acquisition from holding a pointer to a record that is gone.
    mng.CurrentAcquisition()->RemoveSignal(name);
}

// The adapter as the control hands it over (the chart wrapper's dispatch pointer): what it
// reads is what the chart's members hold, what it writes reads back.
TEST_F(TracksWidgets, TheAdapterReachesTheChartsMembers)
{
    DispatchTracksChart access(chart.get());
    EXPECT_EQ(access.TracksNo(), 2);
    EXPECT_EQ(access.Track(2), nullptr) << "past the last track";
    EXPECT_EQ(access.Track(-1), nullptr);
    ASSERT_NE(access.Track(1), nullptr);
    EXPECT_EQ(access.Track(1)->Read().name, "Torque");

    std::unique_ptr<ChartTrack> speed = access.Track(0);
    ASSERT_NE(speed, nullptr);
    ChartTrackProps p = speed->Read();
    EXPECT_EQ(p.name, "Speed");
    EXPECT_DOUBLE_EQ(p.min, 0.0);
    EXPECT_DOUBLE_EQ(p.max, 10.0);
    EXPECT_DOUBLE_EQ(p.dataMin, -2.0) << "the smallest sample";
    EXPECT_DOUBLE_EQ(p.dataMax, 8.0) << "the largest sample";
    p.unit = "rpm";
    p.min = -3.5;
    p.max = 7.25;
    p.color = RGB(10, 20, 30);
    p.digital = 0;
    p.show = 0;
    speed->Write(p);
    // Reads through a new handle, so the values must have come from the chart. The whole structure
    // is compared, which also shows that the name and the data range survived the write.
    EXPECT_EQ(access.Track(0)->Read(), p);
    EXPECT_DOUBLE_EQ(TrackReal(0, 3), -3.5);

    // Member 46 is the x scale. At 2, the 40 stored below reads back as 40 / 2 = 20.
    ASSERT_EQ(putProperty(chart.get(), 46, Variant(2.0f)), S_OK);
    EXPECT_FLOAT_EQ(access.XScale(), 2.0f);
    access.SetTimeDiv(40.0);
    EXPECT_DOUBLE_EQ(access.TimeDiv(), 20.0) << "set in stored units, read in user units";
    // Both values are written because the grid and the measure bars start out on: setting 1 alone
    // would pass even if the setter did nothing.
    for (int32_t v : {0, 1}) {
        access.SetGrid(v);
        access.SetMeasureBar(v);
        access.SetViewAcquisitions(v);
        EXPECT_EQ(access.Grid(), v);
        EXPECT_EQ(access.MeasureBar(), v);
        EXPECT_EQ(access.ViewAcquisitions(), v);
    }
    access.SetUserStringText(2, "Time diff");
    EXPECT_EQ(UserString(2), "Time diff");
    EXPECT_EQ(UserString(1), "s1") << "user strings count from 1";

    // Without a chart the adapter reports no tracks, and Update returns without doing anything.
    DispatchTracksChart none(nullptr);
    EXPECT_EQ(none.TracksNo(), 0);
    EXPECT_EQ(none.Track(0), nullptr);
    none.Update();
}

TEST_F(TracksWidgets, CancelLeavesTheChartUntouched)
{
    DispatchTracksChart access(chart.get());
    {
        // The dialog is destroyed before the chart is read, so the checks also cover whatever
        // closing it does.
        TracksPropDialog dlg(&access, &mng, "Torque");
        dlg.show();
        EXPECT_EQ(dlg.TrackList()->currentRow(), 1);
        SelectRow(dlg.TrackList(), 0);
        Type(dlg.MaxEdit(), "50");
        Click(dlg.ShowCheck());
        Type(dlg.TimeDivEdit(), "2");
        Click(dlg.CancelButton());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_DOUBLE_EQ(TrackReal(0, 4), 10.0);
    Variant show, timeDiv;
    getProperty(Track(0).get(), 24, show);
    getProperty(chart.get(), 16, timeDiv);
    EXPECT_EQ(show.toInt32(), 1);
    EXPECT_DOUBLE_EQ(timeDiv.toDouble(), 10.0);
    EXPECT_EQ(UserString(1), "s1");
    // The view exists as soon as the signal is added, but it becomes valid only when a track's
    // settings are applied to it.
    EXPECT_FALSE(mng.CurrentAcquisition()->SignalViews()[0].valid);
}

TEST_F(TracksWidgets, ColourChosenInThePopupReachesTheTrack)
{
    // The colour table is shared by the whole process, and a swatch shows what the table holds.
    // Resetting it first makes swatch 13 red whatever an earlier test did.
    ColorTable::Shared().Reset();
    DispatchTracksChart access(chart.get());
    TracksPropDialog dlg(&access, &mng, "Speed");
    dlg.show();
    bool seen = false;
    OnPopup(dlg.ColorBtn(), [&](ColorPopup* popup) {
        seen = true;
        Click(popup->Swatch(13)); // pure red
    });
    Click(dlg.ColorBtn());
    // Fails if the popup action did not run, which tells a popup that failed to open from a wrong
    // colour.
    ASSERT_TRUE(seen);
    EXPECT_EQ(dlg.ColorBtn()->Color(), RGB(255, 0, 0));
    Click(dlg.ApplyButton());
    Variant color;
    getProperty(Track(0).get(), 7, color);
    EXPECT_EQ(COLORREF(color.toInt32()), RGB(255, 0, 0));
    ColorTable::Shared().Reset();
}

#ifdef KYM_SCREENSHOTS
// For people to look at, not a test: scripts/widget-screenshots builds this into a program of
// its own (dialog_screenshots) and runs it under Xvfb with KYM_DIALOG_ARTEFACTS naming a folder.
TEST_F(TracksWidgets, Screenshots)
{
    const char* dir = std::getenv("KYM_DIALOG_ARTEFACTS");
    ASSERT_NE(dir, nullptr) << "set KYM_DIALOG_ARTEFACTS to a folder to save the dialogs' screenshots";
    const std::string folder = dir;
    QDir().mkpath(QString::fromStdString(folder));

    test::DialogDefs defs;
    auto acq = defs.NewAcquisition();
    acq->AddSignal(defs.speed);
    acq->AddSignal(defs.current);
    acq->SetTriggerSignal(defs.level);
    acq->Setup().samples = 2000;
    acq->Setup().trgOffset = 200;
    OscPropSheet sheet(acq.get(), false, CDlgPSOscProp::kPageGeneral);
    sheet.show();
    for (int page = 0; page < CDlgPSOscProp::kPageCount; ++page) {
        sheet.Tabs()->setCurrentIndex(page);
        // Runs the event loop for a while so that the page is laid out and painted before it is
        // saved.
        test::pumpFor(200);
        test::saveScreenshot(sheet, folder + "/acq-properties-" + CDlgPSOscProp::kPageTitles[page] + ".png");
    }
    sheet.hide();
    NewAcqDialog name("Acquisition2");
    name.show();
    test::pumpFor(200);
    test::saveScreenshot(name, folder + "/new-acquisition.png");
    name.hide();

    DispatchTracksChart access(chart.get());
    TracksPropDialog dlg(&access, &mng, "Speed");
    dlg.show();
    test::pumpFor(200);
    test::saveScreenshot(dlg, folder + "/tracks-properties.png");
    OnPopup(dlg.ColorBtn(), [&](ColorPopup* popup) {
        test::pumpFor(300);
        test::saveScreenshot(dlg, folder + "/color-popup-over-dialog.png");
        test::saveScreenshot(*popup, folder + "/color-popup.png");
        // Closes the popup, which lets the Click that opened it return.
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    Click(dlg.ColorBtn());
    dlg.ColorBtn()->setEnabled(false);
    test::pumpFor(100);
    test::saveScreenshot(dlg, folder + "/tracks-properties-disabled-colour.png");
}
#endif

class ColorWidgets : public QtTest {
protected:
    // Reset on both sides of each test, because picking a custom colour changes the shared table.
    void SetUp() override { ColorTable::Shared().Reset(); }
    void TearDown() override { ColorTable::Shared().Reset(); }
    test::ScopedScriptedUi ui;
};

TEST_F(ColorWidgets, PopupOpensAboveAButtonAtTheBottomOfTheScreen)
{
    const QRect screen = QApplication::primaryScreen()->geometry();
    QWidget window;
    // The button ends 28 pixels above the bottom of the screen (60 - 10 - 22), too little for the
    // popup to open below it.
    window.setGeometry(screen.x() + 10, screen.bottom() - 60, 200, 40);
    auto* button = new ColorButton(&window);
    button->setGeometry(10, 10, 60, 22);
    window.show();
    QRect popupRect, buttonRect;
    // Both rectangles are taken while the popup is open, because it is gone by the time Click
    // returns.
    OnPopup(button, [&](ColorPopup* popup) {
        popupRect = popup->geometry();
        buttonRect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    Click(button);
    ASSERT_FALSE(popupRect.isNull());
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
    EXPECT_EQ(popupRect.bottom() + 1, buttonRect.top()) << "its bottom edge at the button's top edge";
    EXPECT_EQ(popupRect.left(), buttonRect.left());
    EXPECT_EQ(button->Color(), RGB(255, 255, 255)) << "Escape changes nothing";
}

TEST_F(ColorWidgets, OtherChoosesThroughTheColourDialog)
{
    QWidget window;
    auto* button = new ColorButton(&window);
    button->setGeometry(10, 10, 60, 22);
    int picked = 0;
    button->SetOnColorPicked([&] { ++picked; });
    window.show();

    // The answers are used in the order they are queued: the first click on Other is cancelled,
    // the second picks a colour.
    ui.ui.answerColor(std::nullopt);
    ui.ui.answerColor(RGB(1, 2, 3));
    bool stayedOpen = false;
    OnPopup(button, [&](ColorPopup* popup) {
        Click(popup->OtherButton()); // cancelled: the popup stays
        stayedOpen = popup->isVisible();
        Click(popup->OtherButton());
    });
    Click(button);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(button->Color(), RGB(1, 2, 3));
    // The callback ran once, for the colour picked and not for the cancelled attempt.
    EXPECT_EQ(picked, 1);
    // The picked colour is also kept in the shared table. The table counts from 0, so the first
    // swatch id is taken off.
    EXPECT_EQ(ColorTable::Shared().Color(5111 - kSwatchFirstId), RGB(1, 2, 3));
}

TEST_F(ColorWidgets, DisabledButtonDrawsNoSwatch)
{
    ColorButton button;
    button.resize(60, 22);
    button.SetColor(RGB(0, 0, 255));
    QImage on = button.grab().toImage();
    button.setEnabled(false);
    QImage off = button.grab().toImage();
    // This point lies inside the swatch, so it shows the chosen colour when enabled and must not
    // when disabled.
    EXPECT_EQ(on.pixelColor(20, 10), QColor(0, 0, 255));
    EXPECT_NE(off.pixelColor(20, 10), QColor(0, 0, 255));
    // Two points near the right edge have their own grey and white when disabled, so this part is
    // still drawn without the swatch.
    EXPECT_EQ(off.pixelColor(52, 10), QColor(128, 128, 128));
    EXPECT_EQ(off.pixelColor(56, 10), QColor(255, 255, 255));
}

} // namespace
} // namespace kym
