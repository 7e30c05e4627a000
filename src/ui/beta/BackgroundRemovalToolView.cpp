/*
 * Lays out the background removal page and keeps it in step with the tool object that does the
 * image work and the exports. Buttons and boxes pass paths and options to the tool; its changed
 * signal runs refresh, which sets the widgets from the tool's state and from m_selected. The icon
 * choice lives in that set, and the size and group boxes only mirror it. Since refresh uses the
 * widgets and both box maps, the constructor calls it last, once they all exist.
 */
#include "ui/beta/BackgroundRemovalToolView.h"

#include "betatools/BackgroundRemovalTool.h"
#include "betatools/IconExport.h"
#include "foundation/Formatting.h"
#include "ui/beta/CheckerboardView.h"
#include "ui/beta/StatusLine.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

// The tool is a child of the view, so Qt deletes it along with the view and no destructor is
// needed for it.
BackgroundRemovalToolView::BackgroundRemovalToolView(QString modelPath, QWidget* parent)
    : QWidget(parent)
    , m_tool(new BackgroundRemovalTool(std::move(modelPath), this))
{
    // Both callbacks get a working default here, which the setters can replace later. Neither may
    // be set to an empty function, because calling an empty std::function throws.
    m_openFolder = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_confirm = [this](const QString& text) {
        // The text names the chosen folder: plain text.
        QMessageBox box(
            QMessageBox::Question, tr("Replace App Icon Set?"), text, QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        // Enter must not replace anything by accident, so Cancel is the default button. Escape
        // also ends in Cancel, and only an explicit Yes makes the callback return true.
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Yes;
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);

    auto* sourceBox = new QGroupBox(tr("Source Image"), content);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    m_choose = ui::withSymbol(new QPushButton(tr("Choose Image…"), sourceBox), u"photo.fill");
    m_source = new QLabel(sourceBox);
    m_source->setAlignment(Qt::AlignCenter);
    m_dimensions = new QLabel(sourceBox);
    sourceLayout->addWidget(m_choose);
    sourceLayout->addWidget(m_source);
    sourceLayout->addWidget(m_dimensions);
    column->addWidget(sourceBox);
    // A cancelled dialog gives an empty path, which is dropped here, so the picture already loaded
    // stays. The save and export buttons below treat a cancelled dialog the same way.
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Choose Image"), {}, tr("Images (*.png *.jpg *.jpeg *.heic *.webp *.tif *.tiff *.bmp *.gif)"));
        if (!path.isEmpty())
            loadImage(path);
    });

    m_progress = new QWidget(content);
    m_progress->setObjectName(QStringLiteral("progressRow"));
    auto* progressRow = new QHBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    // A range of 0 to 0 makes Qt draw a moving busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    progressRow->addWidget(bar);
    auto* removing = new QLabel(tr("Removing background…"), m_progress);
    ui::followTextColor(*removing, &ThemePalette::secondaryText);
    progressRow->addWidget(removing, 1);
    column->addWidget(m_progress);

    // The result, icon and catalog boxes all sit under this one widget, so refresh shows or hides
    // them together, depending on whether there is a result image.
    m_resultSection = new QWidget(content);
    m_resultSection->setObjectName(QStringLiteral("resultSection"));
    auto* resultColumn = new QVBoxLayout(m_resultSection);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    auto* resultBox = new QGroupBox(tr("Result"), m_resultSection);
    auto* resultLayout = new QFormLayout(resultBox);
    m_result = new CheckerboardView(resultBox);
    resultLayout->addRow(m_result);
    // Qt reads a single ampersand in a button text as a shortcut mark; the doubled one shows as
    // one: "Black & White".
    m_blackAndWhite = new QCheckBox(tr("Black && White"), resultBox);
    m_blackAndWhite->setObjectName(QStringLiteral("blackAndWhiteToggle"));
    resultLayout->addRow(m_blackAndWhite);
    m_pngSize = new QLabel(resultBox);
    resultLayout->addRow(tr("PNG Size"), m_pngSize);
    m_save = ui::withSymbol(new QPushButton(tr("Save Full Size PNG…"), resultBox), u"square.and.arrow.down");
    m_save->setObjectName(QStringLiteral("saveButton"));
    resultLayout->addRow(m_save);
    resultColumn->addWidget(resultBox);
    // The tool holds this setting. The box passes a change on, and refresh reads the value back
    // from the tool.
    connect(m_blackAndWhite, &QCheckBox::toggled, m_tool, &BackgroundRemovalTool::setConvertToBlackAndWhite);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save PNG"),
            QDir::home().filePath(QStringLiteral("background_removed.png")), tr("PNG image (*.png)"));
        if (!path.isEmpty())
            savePNG(path);
    });

    auto* iconBox = new QGroupBox(tr("Icon Export"), m_resultSection);
    auto* iconLayout = new QFormLayout(iconBox);
    m_baseName = new QLineEdit(QStringLiteral("icon"), iconBox);
    m_baseName->setObjectName(QStringLiteral("baseNameField"));
    iconLayout->addRow(tr("Base filename"), m_baseName);
    resultColumn->addWidget(iconBox);
    for (const IconExport::IconGroup& group : IconExport::iconGroups()) {
        auto* groupBox = new QGroupBox(group.title, m_resultSection);
        groupBox->setObjectName(group.id + QStringLiteral("Group"));
        auto* groupLayout = new QVBoxLayout(groupBox);
        auto* all = new QCheckBox(tr("Select All"), groupBox);
        QFont medium = all->font();
        medium.setWeight(QFont::Medium);
        all->setFont(medium);
        groupLayout->addWidget(all);
        // One box is kept for each group id, and refresh looks it up by that id. Each group
        // therefore needs its own id and an entry made here.
        m_groupBoxes[group.id] = all;
        // Toggled, not clicked: Space and a screen reader's toggle change a box without a click.
        connect(all, &QCheckBox::toggled, this, [this, id = group.id](bool on) { setGroupSelected(id, on); });
        for (const IconExport::IconSize& size : group.sizes) {
            auto* row = new QHBoxLayout;
            auto* box = new QCheckBox(size.label, groupBox);
            auto* pixels = new QLabel(QStringLiteral("%1px").arg(size.pixels), groupBox);
            ui::followTextColor(*pixels, &ThemePalette::secondaryText);
            row->addWidget(box);
            row->addStretch();
            row->addWidget(pixels);
            groupLayout->addLayout(row);
            // Size ids must differ across all groups, not just within one. With a repeated id the
            // later box would take the earlier one's place in the map, and refresh would no longer
            // update the earlier box.
            m_sizeBoxes[size.id] = box;
            // The id is copied into the lambda because the lambda outlives the loop and its
            // reference to the size.
            connect(box, &QCheckBox::toggled, this, [this, id = size.id](bool on) { setSizeSelected(id, on); });
        }
        resultColumn->addWidget(groupBox);
    }
    auto* exportBox = new QGroupBox(m_resultSection);
    auto* exportLayout = new QVBoxLayout(exportBox);
    m_subfolder = new QCheckBox(tr("Create subfolder (icons-YYMMDD-HHmmss)"), exportBox);
    m_subfolder->setObjectName(QStringLiteral("subfolderToggle"));
    m_subfolder->setChecked(true);
    m_exportSizes = ui::withSymbol(new QPushButton(tr("Export Icon Sizes…"), exportBox), u"folder.badge.plus");
    m_exportSizes->setObjectName(QStringLiteral("exportSizesButton"));
    exportLayout->addWidget(m_subfolder);
    exportLayout->addWidget(m_exportSizes);
    resultColumn->addWidget(exportBox);
    connect(m_exportSizes, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Export Icon Sizes"));
        if (!folder.isEmpty())
            exportIconSizes(folder);
    });

    auto* setBox = new QGroupBox(tr("Xcode Asset Catalog"), m_resultSection);
    auto* setLayout = new QVBoxLayout(setBox);
    auto* exportSet = ui::withSymbol(new QPushButton(tr("Export as .appiconset…"), setBox), u"app.gift");
    auto* footer = new QLabel(tr("Generates an AppIcon.appiconset folder with Contents.json. Replace your existing "
                                 "AppIcon.appiconset in Assets.xcassets."),
        setBox);
    footer->setWordWrap(true);
    ui::followTextColor(*footer, &ThemePalette::secondaryText);
    setLayout->addWidget(exportSet);
    setLayout->addWidget(footer);
    resultColumn->addWidget(setBox);
    connect(exportSet, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Export App Icon Set"));
        if (!folder.isEmpty())
            exportAppiconset(folder);
    });
    column->addWidget(m_resultSection);

    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    column->addWidget(m_status);
    column->addStretch();
    // Connected after the whole page is built, so a change in the tool cannot reach refresh while
    // a widget pointer is still unset.
    connect(m_tool, &BackgroundRemovalTool::changed, this, &BackgroundRemovalToolView::refresh);
    refresh();
}

// The set changes first and refresh follows, so the size's own box, its group's Select All and the
// export button all show the new choice. Calls from code and clicks on a box take this same path.
void BackgroundRemovalToolView::setSizeSelected(const QString& id, bool on)
{
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    refresh();
}

// Switches every size of the group at once and refreshes a single time at the end. Sizes already
// in the wanted state are unaffected, since the choice is a set, and an unknown group id leaves
// the choice as it was.
void BackgroundRemovalToolView::setGroupSelected(const QString& groupId, bool on)
{
    for (const IconExport::IconGroup& group : IconExport::iconGroups()) {
        if (group.id != groupId)
            continue;
        for (const IconExport::IconSize& size : group.sizes) {
            if (on)
                m_selected.insert(size.id);
            else
                m_selected.remove(size.id);
        }
    }
    refresh();
}

void BackgroundRemovalToolView::loadImage(const QString& path)
{
    m_tool->loadImage(path);
}

void BackgroundRemovalToolView::savePNG(const QString& path)
{
    m_tool->savePNG(path);
}

// The subfolder box and the base name are read only at this moment, so editing them needs no
// signal. An empty destination in the report means there is no folder to show, so none is opened.
void BackgroundRemovalToolView::exportIconSizes(const QString& folder)
{
    const ExportReport report
        = m_tool->exportIconSizes(folder, m_subfolder->isChecked(), m_baseName->text(), m_selected);
    if (!report.destination.isEmpty())
        m_openFolder(report.destination);
}

// Asks only when the folder already holds an icon set, and a refusal returns before the tool is
// called. The size choice, base name and subfolder box play no part in this export.
void BackgroundRemovalToolView::exportAppiconset(const QString& folder)
{
    if (IconExport::appiconsetExists(folder)
        && !m_confirm(tr("\"%1\" already holds an AppIcon.appiconset. Replace it and everything in it?")
                          .arg(QDir(folder).dirName())))
        return;
    const ExportReport report = m_tool->exportAppiconset(folder);
    if (!report.destination.isEmpty())
        m_openFolder(report.destination);
}

// Sets the page from the current state and can be run at any time, as often as needed. It must not
// alter the tool or m_selected, since it runs in answer to changes in them.
void BackgroundRemovalToolView::refresh()
{
    const QImage& source = m_tool->sourceImage();
    m_choose->setText(source.isNull() ? tr("Choose Image…") : tr("Change Image…"));
    m_source->setVisible(!source.isNull());
    m_dimensions->setVisible(!source.isNull());
    if (!source.isNull()) {
        // Fits the preview into 480 by 200 with its proportions kept: 3000 by 2000 becomes 300 by
        // 200. Small pictures are enlarged, so 100 by 50 becomes 400 by 200. The label below gives
        // the true size, not the preview's.
        m_source->setPixmap(QPixmap::fromImage(source.scaled(480, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_dimensions->setText(tr("Dimensions: %1 × %2").arg(source.width()).arg(source.height()));
    }
    m_progress->setVisible(m_tool->isProcessing());
    const bool hasResult = !m_tool->resultImage().isNull();
    m_resultSection->setVisible(hasResult);
    m_result->setImage(m_tool->resultImage());
    {
        // Without the blocker, setting the box would send the value back to the tool in the middle
        // of showing the tool's own state.
        const QSignalBlocker block(m_blackAndWhite);
        m_blackAndWhite->setChecked(m_tool->convertToBlackAndWhite());
    }
    m_pngSize->setText(formattedBytes(m_tool->resultPNGData().size()));
    // Nothing to write: no save that would leave an empty file behind.
    m_save->setEnabled(!m_tool->resultPNGData().isEmpty());
    // Showing the choice is no new choice: the boxes say nothing while they follow it.
    for (auto& [id, box] : m_sizeBoxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(m_selected.contains(id));
    }
    for (const IconExport::IconGroup& group : IconExport::iconGroups()) {
        const bool all
            = std::ranges::all_of(group.sizes, [&](const auto& size) { return m_selected.contains(size.id); });
        // The blocker protects the user's choice here. Say all three sizes of a group are chosen
        // and one is unticked: Select All must go off too, and its toggled signal would run
        // setGroupSelected with false and clear the other two.
        const QSignalBlocker quiet(m_groupBoxes[group.id]);
        m_groupBoxes[group.id]->setChecked(all);
    }
    m_exportSizes->setEnabled(!m_selected.isEmpty());
    ui::showStatus(m_status, m_tool->statusMessage(), m_tool->statusOk());
}
