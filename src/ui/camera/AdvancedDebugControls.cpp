/*
 * Builds a column of titled button rows from a fixed table and sends each click to the camera
 * operation named there. The table holds member function pointers, so adding a control means
 * adding an entry and no new slot. Most entries run on m_commands; an entry may instead name an
 * operation of the camera manager. One button also shows a running count, kept current by the
 * tether session's handlesChanged signal.
 */
#include "ui/camera/AdvancedDebugControls.h"

#include "camera/CanonDebugCommands.h"
#include "camera/CanonTetherSession.h"
#include "camera/CanonTethering.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Command = void (CanonDebugCommands::*)();
using ManagerCommand = void (PTPCameraManaging::*)();

// One of the two pointers must be set: the click handler tries `command` first and otherwise calls
// `managerCommand` without testing it.
struct Control {
    const char* label;
    Command command;
    /// In place of `command`: the manager's own operation, the one the screens use.
    ManagerCommand managerCommand = nullptr;
};

// The outer vector holds the lines of a section and the inner one the buttons within a line, from
// left to right.
struct Section {
    const char* title;
    std::vector<std::vector<Control>> rows;
};

// The start and stop glyphs carry the text-presentation selector, so they never turn into emoji.
const std::vector<Section>& sections()
{
    using M = CanonDebugCommands;
    // Built on the first call and shared by later ones. The label "Collect (" is just a prefix,
    // which updateCollectLabel() completes with the count and the closing bracket.
    static const std::vector<Section> all = {
        {"Reconnect Probe (read-only)",
            {{{"Device Info", &M::debugProbeDeviceInfo}, {"Storage IDs", &M::debugProbeStorageIDs},
                {"Object Handles", &M::debugProbeObjectHandles}, {"Poll Event", &M::debugPollEvents}}}},
        {"Setup Steps (run individually)",
            {{{"1: SetRemoteMode", &M::debugStepSetRemoteMode}, {"2: SetEventMode", &M::debugStepSetEventMode},
                 {"2: SetEventMode(2) Int", &M::debugStepSetEventModeInterrupt}},
                {{"3: CaptureDest", &M::debugStepSetCaptureDest}, {"4: pcHDDCapacity", &M::debugStepSetHostCapacity}},
                {{"All (Setup Shooting)", &M::debugSetupShooting}}}},
        {"Capture Destination (0xD11C)",
            {{{"SD (=2)", &M::debugSetCaptureDestCard}, {"SDRAM (=4)", &M::debugSetCaptureDestSDRAM}},
                {{"SD + SDRAM (=5)", &M::debugSetCaptureDestBothCard1},
                    {"SD + SDRAM (=6)", &M::debugSetCaptureDestBoth}}}},
        {"Capture",
            {{{"Shoot", nullptr, &PTPCameraManaging::takePicture}, {"Shoot Only", &M::debugShootOnly},
                {"Download All", &M::debugDownloadAll}}}},
        {"Handle Inspection",
            {{{"Collect (", &M::debugCollectHandles}, {"DL Collected", &M::debugDownloadCollected},
                {"DL Next", &M::debugDownloadNext}, {"Clear", &M::debugClearCollected}}}},
        {"Background Tasks",
            {{{"Handle Poller \u25B6\uFE0E", &M::debugStartHandleCollector},
                 {"Handle Poller \u25FC\uFE0E", &M::debugStopHandleCollector}},
                {{"Downloader \u25B6\uFE0E", &M::debugStartHandleDownloader},
                    {"Downloader \u25FC\uFE0E", &M::debugStopHandleDownloader}},
                {{"Auto-Poller \u25B6\uFE0E", &M::debugStartPoller},
                    {"Auto-Poller \u25FC\uFE0E", &M::debugStopPoller}}}},
        {"Remote Mode", {{{"Enter Remote", &M::debugEnterRemoteMode}, {"Exit Remote", &M::debugLeaveRemoteMode}}}},
        {"UI Lock (Physical Shutter)",
            {{{"Lock", &M::debugTryUILock}, {"Unlock", &M::debugTryUIUnlock},
                {"Lock+DL+Unlock", &M::debugLockDownloadUnlock}}}},
    };
    return all;
}

} // namespace

// Keeps a reference to the tethering object, which must therefore outlive this widget. The table
// has to contain the collect command, since the last call here writes to the button found for it.
AdvancedDebugControls::AdvancedDebugControls(CanonTethering& tethering, QWidget* parent)
    : QWidget(parent)
    , m_commands(tethering.debugCommands())
    , m_tethering(tethering)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (const Section& section : sections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        auto* title = new QLabel(QString::fromUtf8(section.title).toUpper(), this);
        // sectionTitles() finds the headings by this object name, so the two must change together.
        title->setObjectName(QStringLiteral("sectionTitle"));
        QFont font = ui::textStyleFont(title->font(), ui::TextStyle::caption2);
        font.setBold(true);
        title->setFont(font);
        ui::followTextColor(*title, &ThemePalette::secondaryText);
        block->addWidget(title);
        for (const auto& row : section.rows) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            for (const Control& control : row) {
                auto* button = new QPushButton(QString::fromUtf8(control.label), this);
                QFont small = ui::textStyleFont(button->font(), ui::TextStyle::subheadline);
                button->setFont(small);
                // The pointers are copied for the click handler, which captures them by value. The
                // manager is asked for through camera() at the time of the click and is not
                // stored.
                const Command command = control.command;
                const ManagerCommand managerCommand = control.managerCommand;
                connect(button, &QPushButton::clicked, this, [this, command, managerCommand] {
                    if (command)
                        (m_commands.*command)();
                    else
                        (m_tethering.camera().*managerCommand)();
                });
                // The button is recognised by its command and not by its label, because the label
                // changes with the count.
                if (command == &CanonDebugCommands::debugCollectHandles)
                    m_collect = button;
                line->addWidget(button);
            }
            // The stretch takes up the rest of the line, so short rows keep their buttons at the
            // left and at their natural width.
            line->addStretch();
            block->addLayout(line);
        }
        column->addLayout(block);
    }
    connect(
        &m_tethering.tether(), &CanonTetherSession::handlesChanged, this, &AdvancedDebugControls::updateCollectLabel);
    // No signal has come yet, so the first count is written by hand.
    updateCollectLabel();
}

// With three collected handles the button reads "Collect (3)", and with none "Collect (0)".
void AdvancedDebugControls::updateCollectLabel()
{
    m_collect->setText(QStringLiteral("Collect (") + QString::number(m_tethering.tether().collectedHandles().size())
        + QLatin1Char(')'));
}

// The collect button answers to two labels: with three handles both "Collect (" and "Collect (3)"
// find it. The first form keeps working as the count changes.
QPushButton* AdvancedDebugControls::button(const QString& label) const
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->text() == label || (label == QStringLiteral("Collect (") && button == m_collect))
            return button;
    }
    return nullptr;
}

// Children are listed in the order they were created, so the titles follow the order of the table.
QStringList AdvancedDebugControls::sectionTitles() const
{
    QStringList titles;
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("sectionTitle")))
        titles.append(label->text());
    return titles;
}
