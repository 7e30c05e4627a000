#pragma once

#include "presentation/CaptureViewStyle.h"

#include <QWidget>

class CaptureScreenModel;
class CaptureViewStylePicker;
class QLabel;
class QToolButton;

/// The capture screen's header: the customer's codes and the MUID, the
/// camera line, the layout style picker, the template overlay and clear
/// buttons, the photo count and the layout edit button. Bound to a
/// `CaptureScreenModel` alone; each group is drawn again only when the
/// model announces its own facts changed.
class CaptureHeaderBar final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureHeaderBar(CaptureScreenModel& model, QWidget* parent = nullptr);

    QToolButton* styleButton(CaptureViewStyle style) const;

private:
    void showEntries();
    void showCamera();
    void showCount();
    void showLayout();
    void showEditing();

    CaptureScreenModel& m_model;
    QLabel* m_codesLabel = nullptr;
    QLabel* m_codes = nullptr;
    QLabel* m_muid = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_countUnit = nullptr;
    CaptureViewStylePicker* m_stylePicker = nullptr;
    QToolButton* m_overlayButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_editButton = nullptr;
};
