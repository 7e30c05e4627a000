// The main window as an operator meets it on the two screens of a booth, 1366 by 768 and
// 1920 by 1200, in the three themes: the Home tab from the login through a session of 1, 4 and
// 40 photos to the end-of-session question, and the Folders, Settings and Beta tabs. Every text
// is drawn whole and reads at 4.5:1 against the pixels behind it, every sheet stands over the
// window and is no larger, and the lowest readings are printed for the record (with
// QUORVEX_SCREENSHOTS, the screens are written there as the screen shows them).
#include "ServiceStub.h"
#include "ShownApp.h"
#include "foundation/DefaultsStore.h"
#include "presentation/PhotoGridModel.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ServiceStubSetup.h"
#include "support/TestSupport.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/common/SheetFrame.h"
#include "ui/shell/ContentView.h"
#include "workflow/CaptureWorkflow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A photo with something in it.
QImage photo(int seed)
{
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 91) % 360, 200, 90));
    painter.drawEllipse(QRect(200, 80, 200, 240));
    return image;
}

// The screen as it shows the window and the dialogs open over it.
QImage screenOf(QWidget& window)
{
    QImage shown(window.frameGeometry().bottomRight().x() + 1, window.frameGeometry().bottomRight().y() + 1,
        QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    painter.drawImage(window.geometry().topLeft(), window.grab().toImage());
    for (QDialog* dialog : window.findChildren<QDialog*>())
        if (dialog->isVisible())
            painter.drawImage(dialog->geometry().topLeft(), dialog->grab().toImage());
    return shown;
}

class ScreenTour {
public:
    explicit ScreenTour(MainWindow& window, QString size)
        : m_window(window)
        , m_size(std::move(size))
    {
    }

    /// Reads `root` (the window, or a sheet over it) as `screen` in the three themes.
    void look(QWidget* root, const QString& screen)
    {
        QApplication::processEvents();
        const QString name = m_size + QLatin1Char('-') + screen;
        uitest::inThemes(name, {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(screenOf(m_window), QStringLiteral("tour-") + shot));
            report.read(root, name);
        });
        for (const QString& fault : uitest::clippedTexts(root))
            clipped << name + QStringLiteral(": ") + fault;
        // A sheet stands over its window, no larger than it.
        if (auto* sheet = qobject_cast<QDialog*>(root)) {
            EXPECT_TRUE(m_window.geometry().contains(sheet->geometry()))
                << name.toStdString() << ": " << sheet->width() << "x" << sheet->height() << " at " << sheet->x() << ","
                << sheet->y();
            EXPECT_NE(ui::scrimOver(m_window), nullptr) << name.toStdString();
        }
    }

    uitest::ReadingReport report;
    QStringList clipped;

private:
    MainWindow& m_window;
    QString m_size;
};

QMessageBox* shownAlert(QWidget& window)
{
    QMessageBox* found = nullptr;
    testsupport::waitUntil([&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible())
                found = box;
        return found != nullptr;
    });
    return found;
}

void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

struct TourSize {
    const char* name;
    QSize size;
    const char* code;
};

class ScreenTourTest : public ::testing::TestWithParam<TourSize> { };

TEST_P(ScreenTourTest, EveryScreenIsWholeAndReadsInEveryTheme)
{
    // Each size starts from an empty documents folder: no photos of the other size's session.
    const QString documents = qEnvironmentVariable("QUORVEX_HOME");
    ASSERT_FALSE(documents.isEmpty());
    QDir(documents).removeRecursively();
    QDir().mkpath(documents);
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath(QStringLiteral("stub"))};
    ASSERT_TRUE(testsupport::useServiceStub(stub, DefaultsStore::shared()));
    ServiceStub::Account account = ServiceStub::demoAccount();
    account.terms = false;
    account.compositing = false;
    stub.setAccount(account);
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("ptpCamera"));

    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->setGeometry(QRect(QPoint(0, 0), GetParam().size));
    ContentView* content = window->contentView();
    CaptureWorkflow* workflow = window->findChild<CaptureWorkflow*>();
    ASSERT_NE(workflow, nullptr);
    ScreenTour tour(*window, QString::fromLatin1(GetParam().name));

    content->setTab(ContentView::Tab::capture);
    tour.look(window, QStringLiteral("home-login"));
    type(uitest::named<QLineEdit>(window, "accountField"), account.name);
    type(uitest::named<QLineEdit>(window, "locationField"), account.locationCode);
    uitest::button(window, QStringLiteral("Log In"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 15s));
    tour.look(window, QStringLiteral("home-basecode"));
    QLineEdit* code = uitest::named<BasecodeScreen>(window, "basecodeScreen")->entryField();
    type(code, QString::fromLatin1(GetParam().code));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::capturing; }, 15s));
    tour.look(window, QStringLiteral("home-empty"));
    CaptureScreen* capture = uitest::named<CaptureScreen>(window, "captureScreen");
    int taken = 0;
    for (const int count : {1, 4, 40}) {
        while (taken < count)
            workflow->pipeline().handleCapturedImage(photo(++taken));
        ASSERT_TRUE(testsupport::waitUntil([&] { return capture->gridModel()->rowCount() == count; }, 30s));
        tour.look(window, QStringLiteral("home-%1-photos").arg(count));
    }
    uitest::named<QAbstractButton>(capture, "doneButton")->click();
    QMessageBox* ending = shownAlert(*window);
    ASSERT_NE(ending, nullptr);
    tour.look(ending, QStringLiteral("end-of-session"));
    ending->reject();

    content->setTab(ContentView::Tab::upload);
    for (const QString& section : {QStringLiteral("Cloud"), QStringLiteral("SFTP"), QStringLiteral("Sessions")}) {
        uitest::button(window, section)->click();
        tour.look(window, QStringLiteral("folders-") + section.toLower());
    }
    content->setTab(ContentView::Tab::settings);
    tour.look(window, QStringLiteral("settings"));
    content->setTab(ContentView::Tab::beta);
    tour.look(window, QStringLiteral("beta"));

    tour.report.print();
    tour.report.expectReadable();
    EXPECT_TRUE(tour.clipped.isEmpty()) << tour.clipped.size() << " texts cut:\n"
                                        << tour.clipped.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenTourTest,
    ::testing::Values(TourSize{"1366x768", {1366, 768}, "AB12"}, TourSize{"1920x1200", {1920, 1200}, "CD34"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
