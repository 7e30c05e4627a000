// One customer's shot as the demo runs it (a compositing account with terms and two template
// sets, the simulated Canon body, its live view), driven from the base-code screen to the next
// customer by the keyboard alone, or by the pointer alone, counting what the operator presses.
// Each step of the road is one Return on whatever has the focus; ending the session, which
// sends the photos, is asked first and never done by Return.
#include "compositing/CompositingController.h"
#include "support/FindWidgets.h"
#include "support/WorkflowRig.h"
#include "ui/camera/CanonLivePreviewView.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureActionBar.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/capture/CaptureTemplatePickerSheet.h"
#include "ui/capture/CaptureView.h"
#include "ui/compositing/TemplateCompositingView.h"
#include "ui/login/LegalAgreementScreen.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

using namespace workflowtest;

enum class Driver { keyboard, pointer };

class ShotRoadTest : public CanonWorkflowRig, public ::testing::WithParamInterface<Driver> {
protected:
    void TearDown() override
    {
        view.reset();
        CanonWorkflowRig::TearDown();
    }

    void showHome()
    {
        stub.setAccount(ServiceStub::demoAccount());
        makeWithCamera(dependencies());
        CaptureView::Options options;
        options.camera = camera.get();
        options.tether = &camera->tether();
        options.liveView = [this] { return camera->liveViewLink(); };
        options.defaults = &defaults;
        view = std::make_unique<CaptureView>(*workflow, std::move(options));
        view->resize(1000, 720);
        view->show();
        activate();
    }

    /// The window the keyboard reaches: the dialog on top, else the Home tab, made active as a
    /// window manager does once a dialog closes (the offscreen platform leaves none active).
    void activate()
    {
        QWidget* top = view->sheet() ? view->sheet() : view->alert() ? view->alert() : view->window();
        if (QApplication::activeWindow() != top) {
            top->activateWindow();
            QApplication::setActiveWindow(top);
        }
    }

    /// Waits until the keyboard is on `control`; false (with the control it is on) if it never gets there.
    ::testing::AssertionResult focusOn(QWidget* control)
    {
        if (!control)
            return ::testing::AssertionFailure() << "no control";
        const bool there = testsupport::waitUntil(
            [&] {
                activate();
                return QApplication::focusWidget() == control;
            },
            20s);
        if (there)
            return ::testing::AssertionSuccess();
        QWidget* at = QApplication::focusWidget();
        return ::testing::AssertionFailure()
            << "the keyboard is on " << (at ? at->metaObject()->className() : "nothing") << " \""
            << (at ? at->objectName().toStdString() : std::string()) << "\", not on \""
            << control->objectName().toStdString() << "\"";
    }

    void key(Qt::Key pressed)
    {
        activate();
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, pressed);
        ++keys;
    }

    /// The step's control: by the keyboard, one Return wherever the focus stands (it stands on
    /// `control` when `control` takes Space); by the pointer, a click on it.
    void next(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return control->isVisible() && control->isEnabled(); }, 20s))
            << control->objectName().toStdString();
        if (GetParam() == Driver::pointer) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            ++clicks;
            return;
        }
        key(Qt::Key_Return);
    }

    /// By the keyboard: Tab until `control` has the focus, then Space.
    void tabAndPress(QAbstractButton* control)
    {
        ASSERT_NE(control, nullptr);
        if (GetParam() == Driver::pointer) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            ++clicks;
            return;
        }
        for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != control; ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control) << control->text().toStdString();
        key(Qt::Key_Space);
    }

    template <typename Sheet>
    Sheet* sheetShown()
    {
        testsupport::waitUntil([&] { return qobject_cast<Sheet*>(view->sheet()) != nullptr; }, 20s);
        return qobject_cast<Sheet*>(view->sheet());
    }

    /// One customer from the base-code screen to the next customer's: `code`, one photo.
    void oneCustomer(const QString& code, qsizetype sentBefore)
    {
        BasecodeScreen* entry = uitest::named<BasecodeScreen>(view.get(), "basecodeScreen");
        // The field takes the keys by itself; the code is the customer's, not counted.
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(entry->entryField()));
        }
        QTest::keyClicks(entry->entryField(), code);
        next(uitest::named<QWidget>(entry, "mainButton"));

        ASSERT_TRUE(
            testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::legalAgreement; }, 20s));
        auto* terms = uitest::named<LegalAgreementScreen>(view.get(), "legalAgreementScreen");
        auto* agree = uitest::named<QPushButton>(terms, "agreeButton");
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(agree)) << "the keyboard starts on I Agree";
        }
        next(agree);

        ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::capturing; }));
        auto* capture = uitest::named<CaptureScreen>(view.get(), "captureScreen");
        QAbstractButton* takePhoto = capture->actionBar()->takePhotoButton();
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(takePhoto)) << "the keyboard starts on Take Photo";
        }
        next(takePhoto);

        auto* picker = sheetShown<CaptureTemplatePickerSheet>();
        ASSERT_NE(picker, nullptr);
        PhotoGrid* sets = uitest::named<PhotoGrid>(picker, "grid");
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(sets)) << "the keyboard starts on the sets, not on Cancel";
            ASSERT_TRUE(sets->currentRow());
            next(sets);
        } else {
            QTest::mouseClick(sets->viewport(), Qt::LeftButton, {}, sets->cellRect(0).center().toPoint());
            ++clicks;
            next(uitest::named<QPushButton>(picker, "continueButton"));
        }
        ASSERT_TRUE(workflow->login().selectedTemplateSet());

        auto* live = sheetShown<CanonLivePreviewView>();
        ASSERT_NE(live, nullptr);
        auto* shutter = uitest::named<QPushButton>(live, "takePhotoButton");
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(shutter)) << "the keyboard starts on Take Photo, not on an overlay switch";
        }
        next(shutter);

        auto* composite = sheetShown<TemplateCompositingView>();
        ASSERT_NE(composite, nullptr);
        QPushButton* save = composite->button(QStringLiteral("save"));
        if (GetParam() == Driver::keyboard) {
            // Nothing to save while it composites: the keyboard waits off "Don't Save" meanwhile.
            EXPECT_NE(QApplication::focusWidget(), composite->button(QStringLiteral("dontSave")));
            ASSERT_TRUE(focusOn(save)) << "the keyboard lands on Save once there is a composite";
        }
        next(save);
        ASSERT_TRUE(storedPhotos(1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->sheet() == nullptr; }));
        // Saved as the composite, with its compositing fields.
        EXPECT_TRUE(
            sidecarOf(workflow->capturedPhotos().front().fileURL).contains(QStringLiteral("compositeMetaData")));

        // Ending the session sends the photos: asked first, and Return would cancel it.
        tabAndPress(uitest::named<QAbstractButton>(capture, "doneButton"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QMessageBox*>(view->alert()) != nullptr; }));
        auto* ending = qobject_cast<QMessageBox*>(view->alert());
        QAbstractButton* endSession = nullptr;
        for (QAbstractButton* button : ending->buttons())
            if (button->text() == QStringLiteral("End Session"))
                endSession = button;
        if (GetParam() == Driver::keyboard) {
            ASSERT_TRUE(focusOn(ending->defaultButton()));
        }
        tabAndPress(endSession);
        ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 20s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return jpegs(forUpload()).size() == sentBefore + 1; }, 20s));
    }

    std::unique_ptr<CaptureView> view;
    int keys = 0;
    int clicks = 0;
};

TEST_P(ShotRoadTest, EachStepOfAShotIsOneReturnOrOneClick)
{
    showHome();
    // The login, once per event.
    auto* login = uitest::named<QWidget>(view.get(), "loginScreen");
    QTest::keyClicks(uitest::named<QLineEdit>(login, "accountField"), QStringLiteral("demo"));
    QTest::keyClicks(uitest::named<QLineEdit>(login, "locationField"), QStringLiteral("DEMO1234"));
    next(uitest::named<QWidget>(login, "loginButton"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 20s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->connectionState() == PTPConnectionState::connected(); }));

    // Two customers: the second road is the first one again, the set chosen before waiting
    // under the keyboard in the picker.
    for (const auto& [code, sent] :
        {std::pair{QStringLiteral("AB12"), qsizetype(0)}, {QStringLiteral("CD34"), qsizetype(1)}}) {
        keys = 0;
        clicks = 0;
        SCOPED_TRACE(code.toStdString());
        oneCustomer(code, sent);
        if (HasFatalFailure())
            return;
        std::printf("[ road ] one shot of %s: %d keys, %d clicks\n", qPrintable(code), keys, clicks);
        if (GetParam() == Driver::keyboard) {
            // Six Returns (code, terms, Take Photo, set, shutter, Save), then the end of the session:
            // Tab, Tab to "Done Session" and Space, Tab to "End Session" and Space.
            EXPECT_EQ(keys, 11);
        } else {
            // Continue, I Agree, Take Photo, a set and Continue, the shutter, Save, Done Session, End Session.
            EXPECT_EQ(clicks, 9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ShotRoadTest, ::testing::Values(Driver::keyboard, Driver::pointer),
    [](const auto& info) { return info.param == Driver::keyboard ? "keyboard" : "pointer"; });

} // namespace
