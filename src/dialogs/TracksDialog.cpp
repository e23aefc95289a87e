/*
 * Copies each track the chart returns into an entry that keeps its properties and its handle, lets
 * the change handlers edit the selected entry, and writes the entries back in OnApply. The range
 * and division fields are derived from each other, so two guard flags mark the stretches where the
 * dialog sets those texts itself; a handler entered under its guard only stores the text.
 * Chart-wide settings wait in members until OnApply. OnInitDialog must run first, because the
 * entries and the time scale come from it.
 */
#include "dialogs/TracksDialog.h"

#include "dialogs/DialogText.h"
#include "platform/sys/CNum.h"
#include "target/OscMng.h"

#include <cmath>

namespace kym {
namespace {

// Counts chars, not displayed letters; a unit of 110 chars is cut to kUnitMax, 103, and shorter
// text passes unchanged.
std::string Cut(std::string text, std::size_t max)
{
    if (text.size() > max)
        text.resize(max);
    return text;
}

std::string Fixed3(double v) { return cformat("%.03f", v); }

} // namespace

// For a positive d, trunc rounds towards zero, so base lies between zero and c, and the other
// candidate is one step beyond c. With c = 7 and d = 5 the candidates are 5 and 10, giving 5; with
// c = -7 they are -10 and -5, giving -5.
double NearestMultiple(double c, double d)
{
    // An infinite d needs its own test because c / d would then be a finite 0; the quotient test
    // catches a d so small that the division overflows.
    if (d == 0.0 || !std::isfinite(d) || !std::isfinite(c / d))
        return c;
    const double k = std::trunc(c / d);
    const double base = k * d;
    if (c == base)
        return c;
    const double lo = c > base ? base : (k - 1) * d;
    const double hi = c > base ? (k + 1) * d : base;
    const double dLo = std::fabs(c - lo), dHi = std::fabs(c - hi);
    // A tie goes to the larger value: with d = 5, 7.5 gives 10 and -7.5 gives -5.
    if (dLo == dHi)
        return std::max(lo, hi);
    return dLo < dHi ? lo : hi;
}

// Entries are appended without clearing the list, so this may run once per dialog. Without a chart
// all members keep their defaults.
void TracksDialog::OnInitDialog()
{
    if (!m_chart)
        return;
    const int32_t count = m_chart->TracksNo();
    for (int32_t i = 0; i < count; ++i) {
        // A track the chart does not return is skipped, so an index into m_entries can be lower
        // than the chart's own track index.
        std::unique_ptr<ChartTrack> track = m_chart->Track(i);
        if (!track)
            continue;
        TrackEntry e;
        e.props = track->Read();
        e.props.name = Cut(std::move(e.props.name), kNameMax);
        e.props.unit = Cut(std::move(e.props.unit), kUnitMax);
        e.track = std::move(track);
        m_entries.push_back(std::move(e));
    }
    m_points = m_chart->ViewAcquisitions() != 0;
    m_grid = m_chart->Grid() != 0;
    m_measureBars = m_chart->MeasureBar() != 0;
    const double timeDiv = m_chart->TimeDiv();
    m_timeDivText = Fixed3(timeDiv);
    m_xScale = m_chart->XScale();
    // The chart leaves its times unscaled when XScale is 0; so does the dialog.
    m_timeDiv = (m_xScale != 0.0 ? m_xScale : 1.0) * timeDiv;
    // The first entry with the name wins. The comparison uses the cut names, so a preselected name
    // longer than kNameMax matches nothing.
    if (!m_preselect.empty())
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].props.name == m_preselect) {
                OnSelect(int(i));
                break;
            }
    m_modified = false;
}

// The pointer goes into m_entries and stays valid as long as no entry is added.
TracksDialog::TrackEntry* TracksDialog::SelectedEntry()
{
    return m_selected >= 0 && m_selected < int(m_entries.size()) ? &m_entries[std::size_t(m_selected)] : nullptr;
}

// The range spans ten divisions: -5 to 5 gives "1.000". It reads the entry's numbers, so they must
// be updated first.
void TracksDialog::WriteDiv(const TrackEntry& e)
{
    m_divText = Fixed3((e.props.max - e.props.min) * 0.1);
}

// An index out of range becomes -1, and the fields then keep their last contents. Selecting does
// not count as a modification.
void TracksDialog::OnSelect(int index)
{
    m_selected = index >= 0 && index < int(m_entries.size()) ? index : -1;
    const TrackEntry* e = SelectedEntry();
    if (!e)
        return;
    m_color = e->props.color;
    m_unitText = e->props.unit;
    m_minText = Fixed3(e->props.min);
    m_maxText = Fixed3(e->props.max);
    WriteDiv(*e);
    m_digital = e->props.digital == 1;
    m_show = e->props.show == 1;
}

void TracksDialog::OnUnitChanged(std::string text)
{
    m_modified = true;
    m_unitText = Cut(std::move(text), kUnitMax);
    if (TrackEntry* e = SelectedEntry())
        e->props.unit = m_unitText;
}

// Stores the text first because the number is parsed from the member. With a minimum of 0, typing
// "50" as the maximum makes the division "5.000"; the typed text itself is not reformatted.
void TracksDialog::RangeChanged(bool isMin, std::string text)
{
    (isMin ? m_minText : m_maxText) = std::move(text);
    if (m_guardRange)
        return;
    m_modified = true;
    TrackEntry* e = SelectedEntry();
    if (!e)
        return;
    (isMin ? e->props.min : e->props.max) = dlg::num(isMin ? m_minText : m_maxText);
    m_guardDiv = true;
    WriteDiv(*e);
    m_guardDiv = false;
}

void TracksDialog::OnMinChanged(std::string text) { RangeChanged(true, std::move(text)); }
void TracksDialog::OnMaxChanged(std::string text) { RangeChanged(false, std::move(text)); }

// Keeps the range near its old centre but moves that centre to a multiple of the new division.
// From 0 to 10 with "2" typed, the centre 5 ties between 4 and 6, becomes 6, and the range is -4
// to 16.
void TracksDialog::OnDivChanged(std::string text)
{
    m_divText = std::move(text);
    if (m_guardDiv)
        return;
    m_modified = true;
    TrackEntry* e = SelectedEntry();
    if (!e)
        return;
    const double d = dlg::num(m_divText);
    const double c = (e->props.max - e->props.min) * 0.5 + e->props.min;
    const double centre = NearestMultiple(c, d);
    m_guardRange = true;
    m_minText = Fixed3(centre - 5 * d);
    m_maxText = Fixed3(centre + 5 * d);
    m_guardRange = false;
    // The entry takes the rounded texts, so it holds exactly what the fields show: 0.61725 is
    // stored as 0.617.
    e->props.min = dlg::num(m_minText);
    e->props.max = dlg::num(m_maxText);
}

// Makes the range symmetric about zero, with a tenth of headroom over the largest magnitude.
// Extremes of -3 and 2 give a division of 0.66 and a range of -3.3 to 3.3.
void TracksDialog::OnCenterTrack()
{
    m_modified = true;
    TrackEntry* e = SelectedEntry();
    if (!e)
        return;
    const double m = std::max(std::fabs(e->props.dataMin), std::fabs(e->props.dataMax));
    const double d = 2 * m * 0.1 * 1.1;
    // A track without samples has no extremes (the chart's unset value): nothing to centre.
    if (!std::isfinite(d))
        return;
    // All three texts are set together, so both guards are needed to keep one from being
    // recomputed from another.
    m_guardRange = true;
    m_guardDiv = true;
    m_minText = Fixed3(-5 * d);
    m_maxText = Fixed3(5 * d);
    m_divText = Fixed3(d);
    m_guardRange = false;
    m_guardDiv = false;
    e->props.min = dlg::num(m_minText);
    e->props.max = dlg::num(m_maxText);
}

void TracksDialog::OnColorChosen(COLORREF color)
{
    m_modified = true;
    m_color = color;
    if (TrackEntry* e = SelectedEntry())
        e->props.color = color;
}

void TracksDialog::OnDigitalChanged(bool checked)
{
    m_modified = true;
    m_digital = checked;
    if (TrackEntry* e = SelectedEntry())
        e->props.digital = checked ? 1 : 0;
}

void TracksDialog::OnShowChanged(bool checked)
{
    m_modified = true;
    m_show = checked;
    if (TrackEntry* e = SelectedEntry())
        e->props.show = checked ? 1 : 0;
}

void TracksDialog::OnPointsChanged(bool checked)
{
    m_modified = true;
    m_points = checked;
}

void TracksDialog::OnGridChanged(bool checked)
{
    m_modified = true;
    m_grid = checked;
}

void TracksDialog::OnMeasureBarsChanged(bool checked)
{
    m_modified = true;
    m_measureBars = checked;
}

void TracksDialog::OnTimeDivChanged(std::string text)
{
    m_modified = true;
    m_timeDivText = std::move(text);
    // Uses the scale read in OnInitDialog, with 1 in place of 0: "20" at a scale of 0.5 gives 10.
    m_timeDiv = dlg::num(m_timeDivText) * (m_xScale != 0.0 ? m_xScale : 1.0);
}

void TracksDialog::OnApply()
{
    if (!m_chart)
        return;
    if (TrackEntry* e = SelectedEntry())
        e->props.unit = m_unitText;
    // Without a current acquisition the tracks are still written; just the stored views are
    // skipped.
    AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    for (TrackEntry& e : m_entries) {
        if (!e.track)
            continue;
        e.track->Write(e.props);
        if (!acq)
            continue;
        // Reads the track back after writing, so the acquisition stores what the track now holds
        // rather than the working copy.
        const ChartTrackProps now = e.track->Read();
        SignalView view;
        view.SetName(now.name);
        view.color = now.color;
        view.min = now.min;
        view.max = now.max;
        view.digital = now.digital;
        view.show = now.show;
        acq->SetSignalView(now.name, view);
    }
    m_chart->SetViewAcquisitions(m_points ? 1 : 0);
    m_chart->SetGrid(m_grid ? 1 : 0);
    m_chart->SetMeasureBar(m_measureBars ? 1 : 0);
    m_chart->SetTimeDiv(m_timeDiv);

    // Both texts are built after the setters above, because they read the measure bar, time
    // difference and time per division back from the chart.
    const std::string diff = m_chart->MeasureBar() == 1
                                 ? cformat(dlg::String(dlg::IDS_TIME_DIFF).c_str(), m_chart->TimeDiff())
                                 : std::string();
    // A chart without tracks gets both texts blanked, so no old values stay on it.
    if (m_chart->TracksNo() >= 1) {
        m_chart->SetUserStringText(2, diff);
        m_chart->SetUserStringText(1, cformat(dlg::String(dlg::IDS_TIME_PER_DIV).c_str(), m_chart->TimeDiv()));
    } else {
        m_chart->SetUserStringText(1, {});
        m_chart->SetUserStringText(2, {});
    }
    m_chart->Update();
    m_modified = false;
}

} // namespace kym
