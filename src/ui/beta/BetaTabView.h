#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The Beta tab: a navigation stack whose root lists the tools in sections;
/// a row pushes its tool's page, the back button pops one page at a time
/// (a popped page is deleted, so a page that uses a device lets it go).
class BetaTabView final : public QWidget {
    Q_OBJECT
public:
    /// Pages that belong to other parts of the program.
    struct Destinations {
        std::function<QWidget*()> phones;
        std::function<QWidget*()> sftp;
        /// The tethered camera: opens the camera window.
        std::function<void()> ptpCamera;
    };

    explicit BetaTabView(Destinations destinations, QWidget* parent = nullptr);

    /// Activates the row titled `title`; false when there is none or it is inert.
    bool open(const QString& title);
    void push(QWidget* page, const QString& title);
    /// A pushed page's title changed (the back button of a page above shows it too).
    void setTitle(QWidget* page, const QString& title);
    /// Back one page; false on the root list.
    bool pop();
    /// The page on top; null while the list shows.
    QWidget* currentPage() const;
    int depth() const;

    /// The sections and rows in order, for tests: "Section/Row".
    QStringList rowTitles() const;

private:
    void activate(QTreeWidgetItem* item);
    void updateBar();
    /// The rows' symbols in the list's text colour, so they read on every theme.

    Destinations m_destinations;
    QWidget* m_bar;
    QToolButton* m_back;
    QLabel* m_title;
    QStackedWidget* m_stack;
    QTreeWidget* m_list;
    QStringList m_titles{QStringLiteral("Beta")};
};
