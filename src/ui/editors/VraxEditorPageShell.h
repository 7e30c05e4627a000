#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class VraxLayerEditPage;
class VraxSaveStatusBanner;

/// What the two layer-editor pages of the Beta tab share around their
/// editors: the header (template picker button, a note, the panel toggle),
/// the save status banner, and the main area showing the editing row, the
/// load error or the placeholder, all following one VraxLayerEditPage.
class VraxEditorPageShell final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString placeholderTitle;
        QString placeholderSymbol;
        QString placeholderDescription;
        QString showPanel, hidePanel; ///< the toggle's labels
        QString showPanelTip, hidePanelTip;
    };
    /// The note left of the toggle while a template is loaded.
    using Note = std::function<QString(const VraxLayerEditPage&)>;

    VraxEditorPageShell(VraxLayerEditPage& page, Texts texts, Note note, QWidget* parent = nullptr);

    /// The widget shown while a template is loaded; the shell owns it.
    void setEditingRow(QWidget* row);

    /// Whether the editor holds edits not yet saved; picking another template
    /// then asks first, and a no keeps the template and its edits.
    void setHasUnsavedEdits(std::function<bool()> hasUnsavedEdits) { m_hasUnsavedEdits = std::move(hasUnsavedEdits); }
    /// The question; a message box unless replaced (tests).
    void setConfirmDiscard(std::function<bool()> confirm) { m_confirmDiscard = std::move(confirm); }

    /// 0 editing row, 1 load error, 2 placeholder.
    int shownArea() const;

    /// Opens the template picker on the page's selected path.
    void showPicker();

signals:
    /// The picker closed (confirmed or not); a confirmation already loaded it.
    void pickerClosed();
    /// The operator picked another template; it loads right after this.
    void otherTemplatePicked();

private:
    void refresh();
    void pick(const QString& path);
    bool confirmDiscard();
    QWidget* makeErrorPanel();
    QWidget* makePlaceholder();

    VraxLayerEditPage& m_page;
    Texts m_texts;
    Note m_noteText;
    std::function<bool()> m_hasUnsavedEdits;
    std::function<bool()> m_confirmDiscard;
    QPushButton* m_pickerButton;
    QLabel* m_note;
    QPushButton* m_toggle;
    VraxSaveStatusBanner* m_banner;
    QStackedWidget* m_area;
    QWidget* m_rowHost;
    QLabel* m_error;
};
