#pragma once

// A screen read as a user meets it in each theme: every text against its
// ground, page by page where it scrolls, and every control by what the
// accessibility tree says of it. Tests keep tables of screens and run each
// through these.

#include "support/ScreenReading.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/FocusRing.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace uitest {

/// Calls `read` with a grab of `root` at each scroll position of its tallest
/// scrolling area (once when nothing scrolls), and scrolls back to the top.
inline void forEachPage(QWidget* root, const std::function<void(const QImage&)>& read)
{
    QScrollArea* scroll = nullptr;
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        if (area->isVisible() && area->window() == root->window() && area->verticalScrollBar()->maximum() > 0
            && (!scroll || area->viewport()->height() > scroll->viewport()->height()))
            scroll = area;
    }
    const auto grab = [&] {
        QApplication::processEvents();
        read(root->grab().toImage().convertToFormat(QImage::Format_RGB32));
    };
    if (!scroll) {
        grab();
        return;
    }
    QScrollBar* bar = scroll->verticalScrollBar();
    for (int value = 0;; value += std::max(1, bar->pageStep())) {
        bar->setValue(std::min(value, bar->maximum()));
        grab();
        if (value >= bar->maximum())
            break;
    }
    bar->setValue(0);
}

/// What reading screens found: texts below the ratio, icons below the ratio
/// graphics need, and the lowest reading of each per key ("<theme> <screen>"),
/// for the record.
struct ReadingReport {
    double minimum = 4.5;
    double iconMinimum = 3.0;
    QStringList faults;
    QStringList iconFaults;
    QStringList outlineFaults;
    std::map<QString, TextReading> lowest;
    std::map<QString, IconReading> lowestIcon;

    /// Reads every page of `root` now, in the theme shown, as `screen`; the pictures
    /// are the screenshots "<screen>-<theme>-<page>".
    void read(QWidget* root, const QString& screen)
    {
        const QString theme = toRaw(ThemeManager::shared().current()).toLower();
        const QString key = theme + QLatin1Char(' ') + screen;
        int page = 0;
        forEachPage(root, [&](const QImage& picture) {
            EXPECT_TRUE(screenshot(picture, QStringLiteral("%1-%2-%3").arg(screen, theme).arg(page++)));
            for (const TextReading& reading : readTexts(root, picture)) {
                if (!lowest.count(key) || reading.contrast < lowest[key].contrast)
                    lowest[key] = reading;
                if (reading.contrast < minimum)
                    faults << QStringLiteral("%1 %2: \"%3\" (%4) %5:1 at %6,%7, %8 on %9")
                                  .arg(theme, screen, reading.text.left(50), reading.widget)
                                  .arg(reading.contrast, 0, 'f', 2)
                                  .arg(reading.rect.x())
                                  .arg(reading.rect.y())
                                  .arg(QColor(reading.ink).name(), QColor(reading.ground).name());
            }
            for (const OutlineReading& reading : readOutlines(root, picture)) {
                if (reading.contrast < iconMinimum)
                    outlineFaults << QStringLiteral("%1 %2: edge of %3 %4:1 at %5,%6, %7 on %8")
                                         .arg(theme, screen, reading.widget)
                                         .arg(reading.contrast, 0, 'f', 2)
                                         .arg(reading.rect.x())
                                         .arg(reading.rect.y())
                                         .arg(QColor(reading.edge).name(), QColor(reading.ground).name());
            }
            for (const IconReading& reading : readIcons(root)) {
                if (!lowestIcon.count(key) || reading.contrast < lowestIcon[key].contrast)
                    lowestIcon[key] = reading;
                if (reading.contrast < iconMinimum)
                    iconFaults << QStringLiteral("%1 %2: icon of %3 %4:1 at %5,%6, %7 on %8")
                                      .arg(theme, screen, reading.widget)
                                      .arg(reading.contrast, 0, 'f', 2)
                                      .arg(reading.rect.x())
                                      .arg(reading.rect.y())
                                      .arg(QColor(reading.ink).name(), QColor(reading.ground).name());
            }
        });
    }

    /// Reads `root` as `screen` in the three themes, putting the theme back after.
    void readInThemes(QWidget* root, const QString& screen)
    {
        inThemes(
            screen, {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString&) { read(root, screen); });
    }

    /// The lowest readings, one line each, on standard output.
    void print() const
    {
        for (const auto& [key, reading] : lowest)
            std::printf("lowest %s: %.2f:1 \"%s\" (%s)\n", qPrintable(key), reading.contrast,
                qPrintable(reading.text.left(40)), qPrintable(reading.widget));
        for (const auto& [key, reading] : lowestIcon)
            std::printf("lowest icon %s: %.2f:1 (%s)\n", qPrintable(key), reading.contrast, qPrintable(reading.widget));
    }

    /// Fails on each text and each icon below its ratio.
    void expectReadable() const
    {
        EXPECT_TRUE(faults.isEmpty()) << faults.size() << " texts below 4.5:1:\n" << faults.join('\n').toStdString();
        EXPECT_TRUE(iconFaults.isEmpty()) << iconFaults.size() << " icons below 3:1:\n"
                                          << iconFaults.join('\n').toStdString();
        QStringList edges = outlineFaults;
        edges.removeDuplicates();
        EXPECT_TRUE(edges.isEmpty()) << edges.size() << " control edges below 3:1:\n" << edges.join('\n').toStdString();
    }
};

/// The controls under `root` a screen reader cannot name or the keyboard
/// cannot reach, one line each, prefixed with `screen`.
inline QStringList unnamedOrUnreachable(QWidget* root, const QString& screen)
{
    QStringList faults;
    for (const AccessibleControl& control : accessibleControls(root)) {
        if (control.name.trimmed().isEmpty())
            faults << QStringLiteral("%1: %2 %3 has no name").arg(screen, control.role, control.widget);
        else if (!control.focusable)
            faults << QStringLiteral("%1: %2 \"%3\" (%4) takes no keyboard focus")
                          .arg(screen, control.role, control.name, control.widget);
    }
    return faults;
}

/// Walks the keyboard through `root`'s window with Tab, once round: every control it reaches
/// shows a ring at 3:1 against its ground, and the order follows the screen. One line per fault,
/// prefixed with `screen`.
inline QStringList focusFaults(QWidget* root, const QString& screen)
{
    QStringList faults;
    QWidget* window = root->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    QList<QWidget*> chain;
    for (int step = 0; step < 120; ++step) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : window, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != window)
            break;
        if (!chain.isEmpty() && now == chain.front())
            break;
        // The one control of its window has nowhere else to go.
        if (now == from && ui::focusOrder(window).size() > 1) {
            faults << QStringLiteral("%1: Tab stays in %2 \"%3\"")
                          .arg(screen, QString::fromLatin1(now->metaObject()->className()), now->objectName());
            break;
        }
        if (now == from)
            break;
        if (chain.contains(now)) {
            // The round as it went, to tell a focus order from a focus moved by a timer meanwhile.
            QStringList names;
            for (QWidget* each : chain + QList<QWidget*>{now})
                names << QString::fromLatin1(each->metaObject()->className()) + QLatin1Char('#') + each->objectName();
            faults << QStringLiteral("%1: Tab goes round without coming back to the first control: %2")
                          .arg(screen, names.join(QStringLiteral(" > ")));
            break;
        }
        chain.append(now);
        const std::optional<double> ring = focusRingContrast(now);
        if (ring && *ring < 3.0)
            faults << QStringLiteral("%1: %2 \"%3\" shows its focus at %4:1")
                          .arg(screen, QString::fromLatin1(now->metaObject()->className()),
                              now->accessibleName().isEmpty() ? now->objectName() : now->accessibleName())
                          .arg(*ring, 0, 'f', 2);
    }
    for (const QString& fault : focusOrderFaults(chain, window))
        faults << screen + QStringLiteral(": ") + fault;
    return faults;
}

/// One screen's states, each read in the three themes and walked for its controls.
class ScreenLook {
public:
    explicit ScreenLook(QString screen)
        : m_screen(std::move(screen))
    {
    }
    /// Reads `root` as the screen's `state` and walks its controls.
    void operator()(QWidget* root, const QString& state)
    {
        if (!root) {
            ADD_FAILURE() << "nothing shown for " << state.toStdString();
            return;
        }
        QApplication::processEvents();
        const QString name = m_screen + QLatin1Char('-') + state;
        report.readInThemes(root, name);
        faults << unnamedOrUnreachable(root, name);
        for (const QString& cut : clippedTexts(root))
            faults << name + QStringLiteral(": ") + cut;
        uitest::inThemes(name, {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
            [&](const QString& shot) { faults << focusFaults(root, shot); });
        ++looked;
    }

    /// Prints the lowest readings and fails on what reads below its ratio or cannot be reached.
    void expectReadable() const
    {
        EXPECT_GT(looked, 0);
        report.print();
        report.expectReadable();
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }

    ReadingReport report;
    QStringList faults;
    int looked = 0;

private:
    QString m_screen;
};

} // namespace uitest
