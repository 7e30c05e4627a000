#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QToolButton;
class QVBoxLayout;
class ThemedButton;

/// The base-code step: whom the coming photos belong to. One code or e-mail
/// address, or a list of them; typed or scanned; then "Continue" or "Start
/// Session". It shows a `State` and reports what the operator does; what an
/// entry is, and when it joins the list, is its owner's to decide.
class BasecodeScreen final : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool emailEntry = false;
        bool multipleEntries = false;
        bool scanOnly = false; ///< scan-only applies (never in e-mail entry)
        bool cameraAvailable = false; ///< a video camera for the QR scanner
        QString basecode;
        QStringList entryList;
        bool entryIsEmpty = true;
        std::optional<QString> entryToDelete; ///< the removal alert is up while set
        bool isLoadingLegal = false;
        QString event; ///< the account's event; no location line when empty
        /// Why the typed entry cannot go on (an address not whole yet), under the field; none when empty.
        QString entryProblem;

        friend bool operator==(const State&, const State&) = default;
    };

    explicit BasecodeScreen(QWidget* parent = nullptr);

    void setState(const State& state);

    /// The camera status and upload banners, top to bottom, above the buttons
    /// (the screen takes ownership; a null entry is skipped).
    void setBanners(const QList<QWidget*>& banners);
    /// Places the banners shared with the login screen above the buttons, taking them from
    /// where they stood (the screen does not own them).
    void hostBanners(QWidget* banners);

    QLineEdit* entryField() const { return m_field; }
    /// The open "Remove Entry" alert, or null.
    QMessageBox* removalAlert() const;

signals:
    /// The field's text after its filter (whitespace out of a code, an
    /// e-mail address sanitised).
    void basecodeEdited(const QString& text);
    void addRequested();
    void submitRequested();
    /// A scan button: the owner opens the QR scanner once camera access is granted.
    void scanRequested();
    void removalRequested(const QString& entry);
    void removalConfirmed();
    void removalCancelled();
    void signOutRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildEntries();
    /// Symbols in the window's text colour, so they read in every theme.
    void showSymbols();
    void onFieldEdited(const QString& text);
    void onReturn();
    void showRemovalAlert();

    State m_state;
    bool m_refreshed = false;
    QVBoxLayout* m_column;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_location;
    QLabel* m_hint;
    QLabel* m_fieldLabel;
    QWidget* m_entryRow;
    QLineEdit* m_field;
    QLabel* m_problem;
    QToolButton* m_add;
    QToolButton* m_scan;
    QWidget* m_scanOnlyRow;
    ThemedButton* m_scanOnly;
    QWidget* m_scannedBlock;
    QLabel* m_scannedCode;
    QWidget* m_entries;
    QLabel* m_entriesHeading;
    QVBoxLayout* m_entryRows;
    QWidget* m_spacer;
    QVBoxLayout* m_banners;
    ThemedButton* m_signOut;
    ThemedButton* m_main;
    QWidget* m_busy;
    QPointer<QMessageBox> m_removal;
};
