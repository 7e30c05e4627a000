#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QDateEdit;
class QLabel;
class QToolButton;

/// Edits an optional date: a caption, a date picker (showing today while no
/// date is set) and, only while a date is set, a button that clears it.
class DatePickerField final : public QWidget {
    Q_OBJECT
public:
    explicit DatePickerField(const QString& title, QWidget* parent = nullptr);

    std::optional<QDate> date() const { return m_date; }
    /// Shows `date` without announcing it.
    void setDate(const std::optional<QDate>& date);

    QDateEdit* editor() const { return m_editor; }

signals:
    /// The operator picked or cleared the date.
    void dateEdited(const std::optional<QDate>& date);

private:
    void display(const std::optional<QDate>& date);

    QLabel* m_title;
    QDateEdit* m_editor;
    QToolButton* m_clear;
    std::optional<QDate> m_date;
};
