#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ConnectionStatusView;
class PTPCameraManaging;
class QListWidget;
class QStackedWidget;
class QToolButton;

/// The camera window while a camera is connected: a sidebar of sections with
/// the status line pinned below it, the section's view beside it, and a
/// "Disconnect" button.
/// (Named after the macOS root view; on Linux it is a plain QWidget page of the
/// camera window.)
class MacRootView final : public QWidget {
    Q_OBJECT
public:
    enum class Section { capture, roll, settings };
    static constexpr std::array<Section, 3> kAllSections{Section::capture, Section::roll, Section::settings};

    static QString rawValue(Section section);
    static std::optional<Section> sectionFromRaw(const QString& raw);
    static QString icon(Section section);

    /// Builds the view of a section; null where the camera has none, and the section is not offered.
    using SectionFactory = std::function<QWidget*(Section, PTPCameraManaging&)>;

    explicit MacRootView(PTPCameraManaging& camera, SectionFactory sections = {}, QWidget* parent = nullptr);

    std::optional<Section> selection() const;
    void setSelection(std::optional<Section> section);
    /// The section whose view is shown: the selection, or Capture with none.
    Section shownSection() const;
    /// Whether the sidebar lists `section`: a camera is offered only the sections it has a view for.
    bool offers(Section section) const;

private:
    int rowOf(Section section) const;
    void showSelection();

    std::vector<Section> m_offered; // by sidebar row
    QListWidget* m_sidebar;
    QStackedWidget* m_detail;
    QToolButton* m_disconnect;
    ConnectionStatusView* m_status;
};
