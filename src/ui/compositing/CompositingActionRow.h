#pragma once

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QPushButton;

/// A row of equally wide buttons that shows their titles while the titled
/// row fits the width it is given and only their icons otherwise.
class CompositingActionRow final : public QWidget {
    Q_OBJECT

public:
    explicit CompositingActionRow(QWidget* parent = nullptr);

    /// Adds a button; `title` is shown while there is room for it.
    QPushButton* addButton(const QString& title, const char* symbol);
    /// A new title or icon for a button added before.
    void setLabel(QPushButton* button, const QString& title, const char* symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPushButton* button;
        QString title;
    };
    int titledWidth() const;
    void choose();

    QHBoxLayout* m_layout;
    std::vector<Entry> m_entries;
    bool m_titles = true;
};
