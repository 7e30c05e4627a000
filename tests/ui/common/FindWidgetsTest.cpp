// The test helpers that find a widget by its object name or by what a button
// reads: a missing or doubled widget stops the test with the name it wanted.
#include "support/FindWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
