// The test helpers that find a widget by its object name or by what a button
// reads: a missing or doubled widget stops the test with the name it wanted;
// lists of widgets come in the order the screen shows them.
#include "support/FindWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(FindWidgets, ANameFindsItsWidgetAtAnyDepthAndOfItsTypeOnly)
{
    auto window = std::make_unique<QWidget>();
    auto* box = new QWidget(window.get());
    auto* host = new QLineEdit(box);
    host->setObjectName(QStringLiteral("hostField"));
    auto* note = new QLabel(box);
    note->setObjectName(QStringLiteral("note"));

    EXPECT_EQ(uitest::named<QLineEdit>(window, "hostField"), host);
    EXPECT_EQ(uitest::named<QWidget>(*window, "hostField"), host);
    EXPECT_EQ(uitest::findNamed<QLabel>(window.get(), "hostField"), nullptr);
    EXPECT_THROW(uitest::named<QLabel>(window, "hostField"), uitest::WidgetNotFound);
    EXPECT_EQ(uitest::findNamed<QLabel>(box, "note"), note);

    // Two of one name: the name no longer says which.
    auto* second = new QLabel(window.get());
    second->setObjectName(QStringLiteral("note"));
    EXPECT_THROW(uitest::findNamed<QLabel>(window, "note"), uitest::WidgetNotFound);
    QWidget* none = nullptr;
    EXPECT_THROW(uitest::findNamed<QLabel>(none, "note"), uitest::WidgetNotFound);
}

TEST(FindWidgets, AButtonIsFoundByWhatItReads)
{
    QWidget window;
    auto* save = new QPushButton(QStringLiteral("&Save"), &window);
    auto* gear = new QToolButton(&window);
    gear->setAccessibleName(QStringLiteral("Options"));
    auto* labelled = new QPushButton(QStringLiteral("Log In"), &window);
    labelled->setAccessibleName(QStringLiteral("Sign in to the service"));
    new QPushButton(QStringLiteral("Retry"), &window);
    new QPushButton(QStringLiteral("Retry"), &window);

    const struct {
        const char* text;
        QAbstractButton* found; // null: the test stops
    } cases[] = {
        {"Save", save}, // the shortcut's '&' is not read
        {"&Save", nullptr},
        {"Options", gear}, // a symbol-only button reads its accessible name
        {"Log In", labelled}, // a shown text wins over the accessible name
        {"Sign in to the service", nullptr},
        {"Retry", nullptr}, // two read the same
        {"Cancel", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.found)
            EXPECT_EQ(uitest::button(window, text), c.found) << c.text;
        else
            EXPECT_THROW(uitest::button(window, text), uitest::WidgetNotFound) << c.text;
    }
}

TEST(FindWidgets, ShownWidgetsComeInScreenOrderNotTheOrderTheyWereMade)
{
    QWidget window;
    auto* grid = new QGridLayout(&window);
    // Made bottom-right first; the screen reads them row by row.
    const auto label = [&](const char* name, int row, int column) {
        auto* made = new QLabel(QString::fromUtf8(name), &window);
        made->setObjectName(QString::fromUtf8(name));
        grid->addWidget(made, row, column);
        return made;
    };
    QLabel* lowRight = label("cell.lowRight", 1, 1);
    QLabel* lowLeft = label("cell.lowLeft", 1, 0);
    QLabel* topRight = label("cell.topRight", 0, 1);
    QLabel* topLeft = label("cell.topLeft", 0, 0);
    QLabel* gone = label("cell.gone", 2, 0);
    gone->hide();
    auto* unnamed = new QLabel(QStringLiteral("no name"), &window);
    grid->addWidget(unnamed, 1, 2);
    auto* folded = new QWidget(&window);
    grid->addWidget(folded, 3, 0);
    auto* inFolded = new QLabel(QStringLiteral("inside"), folded);
    inFolded->setObjectName(QStringLiteral("cell.inFolded"));
    folded->hide();
    auto* go = new QPushButton(QStringLiteral("Go"), &window);
    go->setObjectName(QStringLiteral("cell.go"));
    grid->addWidget(go, 0, 2);
    window.show();

    const struct {
        const char* prefix;
        std::vector<QLabel*> labels; // screen order
    } cases[] = {
        {"", {topLeft, topRight, lowLeft, lowRight, unnamed}}, // the button is no label; the hidden are left out
        {"cell.low", {lowLeft, lowRight}},
        {"cell.top", {topLeft, topRight}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        const QList<QLabel*> found = uitest::shownInOrder<QLabel>(window, c.prefix);
        EXPECT_EQ(std::vector<QLabel*>(found.begin(), found.end()), c.labels) << c.prefix;
    }
    EXPECT_EQ(
        uitest::shownInOrder<QWidget>(window, "cell."), (QList<QWidget*>{topLeft, topRight, go, lowLeft, lowRight}));

    // Shown again, they count again.
    folded->show();
    EXPECT_EQ(uitest::shownInOrder<QLabel>(window, "cell.inFolded"), QList<QLabel*>{inFolded});
    QWidget* none = nullptr;
    EXPECT_THROW(uitest::shownInOrder<QLabel>(none), uitest::WidgetNotFound);
}

} // namespace
