#include "templates/VraxTemplatePickerController.h"

#include "VraxRenderTestSupport.h"
#include "VraxTreeFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace templatetest;
using Kind = VraxTemplatePickerController::Kind;

class VraxTemplatePickerControllerTest : public ::testing::Test {
protected:
    QString kind(Kind k) const { return tree.root() + QStringLiteral("/Templates/") + toRaw(k); }
    QString templateFile(Kind k, const QString& relative, const QByteArray& size = "300, 200")
    {
        return VraxTree::write(kind(k) + QLatin1Char('/') + relative,
            layout(size, "<layer type=\"image\" frame=\"{{0, 0}, {100, 100}}\"><key>image1</key></layer>"));
    }
    std::unique_ptr<VraxTemplatePickerController> opened(const QString& path)
    {
        stored = path;
        auto picker = std::make_unique<VraxTemplatePickerController>(
            VraxPathBinding{[this] { return stored; }, [this](const QString& p) { stored = p; }});
        picker->appear();
        return picker;
    }
    // A 5000 px layout with shadows renders for seconds, more under the sanitizers on a busy machine.
    static bool settled(const VraxTemplatePickerController& p)
    {
        return testsupport::waitUntil([&] { return !p.isRenderingPreview(); }, std::chrono::seconds(60));
    }

    VraxTree tree;
    QString stored;
};

TEST_F(VraxTemplatePickerControllerTest, OpensOnTheStoredTemplate)
{
    const QString previewFirst = templateFile(Kind::preview, QStringLiteral("Anniversaries/A.xml"));
    templateFile(Kind::preview, QStringLiteral("Weddings/W1.xml"));
    const QString printWedding = templateFile(Kind::print, QStringLiteral("Weddings/W2.xml"));
    templateFile(Kind::print, QStringLiteral("Weddings/W1.xml"));
    const QString printLoose = templateFile(Kind::print, QStringLiteral("Loose.xml"));
    const QString outside = templateFile(Kind::preview, QStringLiteral("../Other/X.xml"));
    const QString bothNames
        = VraxTree::write(tree.base() + QStringLiteral("/Print Templates/Preview Templates/B.xml"), "<layout/>");

    struct Case {
        QString stored;
        Kind kind;
        QString category;
        QString chosen;
    };
    const Case cases[] = {
        {QString(), Kind::preview, kind(Kind::preview) + QStringLiteral("/Anniversaries"), previewFirst},
        {tree.base() + QStringLiteral("/gone.xml"), Kind::preview,
            kind(Kind::preview) + QStringLiteral("/Anniversaries"), previewFirst},
        // A template deleted since it was chosen, in a category that is still there.
        {QFileInfo(printWedding).absolutePath() + QStringLiteral("/Gone.xml"), Kind::preview,
            kind(Kind::preview) + QStringLiteral("/Anniversaries"), previewFirst},
        {printWedding, Kind::print, kind(Kind::print) + QStringLiteral("/Weddings"), printWedding},
        {printLoose, Kind::print, kind(Kind::print), printLoose}, // the root category
        {outside, Kind::preview, kind(Kind::preview) + QStringLiteral("/Anniversaries"), previewFirst},
        {bothNames, Kind::print, kind(Kind::print), printLoose},
    };
    for (const auto& c : cases) {
        auto picker = opened(c.stored);
        EXPECT_EQ(picker->kind(), c.kind) << c.stored.toStdString();
        EXPECT_EQ(picker->selectedCategory()->id, c.category) << c.stored.toStdString();
        EXPECT_EQ(picker->localURL(), c.chosen) << c.stored.toStdString();
        EXPECT_TRUE(settled(*picker));
        ASSERT_TRUE(picker->confirm());
        EXPECT_EQ(stored, c.chosen);
    }
}

TEST_F(VraxTemplatePickerControllerTest, ChoicesRunTheirReactions)
{
    const QString a = templateFile(Kind::preview, QStringLiteral("A/a1.xml"));
    templateFile(Kind::preview, QStringLiteral("A/a2.xml"));
    const QString b = templateFile(Kind::preview, QStringLiteral("B/b1.xml"));
    VraxTree::mkdir(kind(Kind::preview) + QStringLiteral("/C Empty"));
    const QString p = templateFile(Kind::print, QStringLiteral("P/p1.xml"));
    auto picker = opened(QString());

    picker->setSelectedCategoryID(kind(Kind::preview) + QStringLiteral("/B"));
    EXPECT_EQ(picker->localURL(), b);
    picker->setKind(Kind::print);
    EXPECT_EQ(picker->selectedCategoryID(), kind(Kind::print) + QStringLiteral("/P"));
    EXPECT_EQ(picker->localURL(), p);
    picker->setKind(Kind::preview); // the earlier choice is not restored
    EXPECT_EQ(picker->localURL(), a);

    picker->setSelectedCategoryID(kind(Kind::preview) + QStringLiteral("/C Empty"));
    EXPECT_TRUE(picker->templateList().isEmpty());
    EXPECT_TRUE(picker->localURL().isEmpty());
    EXPECT_FALSE(picker->canConfirm());
    stored = QStringLiteral("unchanged");
    EXPECT_FALSE(picker->confirm());
    EXPECT_EQ(stored, QStringLiteral("unchanged"));
    EXPECT_TRUE(settled(*picker));
    EXPECT_FALSE(picker->previewImage());
}

TEST_F(VraxTemplatePickerControllerTest, AKindWithoutCategoriesKeepsAStoredFile)
{
    const QString loose
        = VraxTree::write(tree.base() + QStringLiteral("/elsewhere/T.xml"), "<layout size=\"{10, 10}\"/>");
    auto picker = opened(loose);
    EXPECT_TRUE(picker->categories().isEmpty());
    EXPECT_EQ(picker->localURL(), loose);
    EXPECT_TRUE(picker->canConfirm());
}

TEST_F(VraxTemplatePickerControllerTest, PreviewOfTheChosenTemplate)
{
    const QString good = templateFile(Kind::preview, QStringLiteral("A/good.xml"), "300, 200");
    const QString broken = VraxTree::write(kind(Kind::preview) + QStringLiteral("/A/zbroken.xml"), "<layout><layer>");
    auto picker = opened(QString());
    EXPECT_EQ(picker->localURL(), good);
    EXPECT_TRUE(picker->isRenderingPreview());
    ASSERT_TRUE(settled(*picker));
    ASSERT_TRUE(picker->previewImage());
    EXPECT_EQ(picker->previewImage()->size(), QSize(300, 200));
    EXPECT_TRUE(near(picker->previewImage()->pixel(90, 90), QColor(214, 228, 253))); // the empty slot

    // The old picture stays while the next renders; a file that does not parse leaves none.
    picker->setLocalURL(broken);
    EXPECT_TRUE(picker->isRenderingPreview());
    EXPECT_TRUE(picker->previewImage());
    ASSERT_TRUE(settled(*picker));
    EXPECT_FALSE(picker->previewImage());
    EXPECT_TRUE(picker->previewFailure().startsWith(QStringLiteral("XML parse failed: ")));

    picker->setLocalURL(QString());
    EXPECT_FALSE(picker->previewImage());
    EXPECT_FALSE(picker->isRenderingPreview());
}

// A template beyond the canvas bound gives no picture and a reason, not gigabytes.
TEST_F(VraxTemplatePickerControllerTest, OversizedTemplateSaysWhy)
{
    VraxTree::write(kind(Kind::preview) + QStringLiteral("/A/huge.xml"), "<layout size=\"{25000, 25000}\"/>");
    auto picker = opened(QString());
    ASSERT_TRUE(settled(*picker));
    EXPECT_FALSE(picker->previewImage());
    EXPECT_EQ(picker->previewFailure(), QStringLiteral("template size 25000 x 25000 is too large for a canvas"));
}

/// A template file whose render waits at it until the test lets it go on: a
/// named pipe whose bytes are written only on release(). Once a render has
/// opened it, that render is under way and can no longer be withdrawn.
class HeldTemplate {
public:
    HeldTemplate(QString path, QByteArray bytes)
        : m_path(std::move(path))
        , m_bytes(std::move(bytes))
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0) << m_path.toStdString();
    }
    ~HeldTemplate()
    {
        release();
        QFile::remove(m_path);
    }
    HeldTemplate(const HeldTemplate&) = delete;
    HeldTemplate& operator=(const HeldTemplate&) = delete;

    const QString& path() const { return m_path; }

    /// A render has opened the file (a writer can open a pipe at once only when a reader has).
    bool taken()
    {
        if (m_fd < 0 && !m_released)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd >= 0;
    }

    /// Gives the render that took the file its bytes and their end.
    void release()
    {
        if (!taken())
            return;
        ::fcntl(m_fd, F_SETFL, 0);
        for (qsizetype written = 0; written < m_bytes.size();) {
            const ssize_t n = ::write(m_fd, m_bytes.constData() + written, std::size_t(m_bytes.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        ::close(m_fd);
        m_fd = -1;
        m_released = true;
    }

private:
    QString m_path;
    QByteArray m_bytes;
    int m_fd = -1;
    bool m_released = false;
};

// Only the newest choice's render may land, whichever finishes first.
TEST_F(VraxTemplatePickerControllerTest, StalePreviewNeverReplacesANewerOne)
{
    QByteArray heavyLayers;
    for (int i = 0; i < 12; ++i)
        heavyLayers += "<layer type=\"textbox\" frame=\"{{0, " + QByteArray::number(i * 400)
            + "}, {5000, 400}}\"><string>Heavy text with a soft shadow</string><font size=\"200\">Helvetica</font>"
              "<shadow blur=\"30\" color=\"#00000080\" offset=\"{10, 10}\">yes</shadow></layer>";
    const QByteArray heavyBytes = layout("5000, 5000", heavyLayers);
    const QString heavy = VraxTree::write(kind(Kind::preview) + QStringLiteral("/A/heavy.xml"), heavyBytes);
    const QString light = templateFile(Kind::preview, QStringLiteral("A/light.xml"), "40, 30");
    auto picker = opened(light);
    ASSERT_TRUE(settled(*picker));

    std::vector<QSize> shown;
    QObject::connect(picker.get(), &VraxTemplatePickerController::previewChanged, picker.get(),
        [&] { shown.push_back(picker->previewImage() ? picker->previewImage()->size() : QSize()); });
    QSignalSpy busy(picker.get(), &VraxTemplatePickerController::renderingChanged);

    // Heavy first, light last: the light one is the only one that may show. The heavy
    // render is held at its file once a thread has it, so it is not simply withdrawn.
    HeldTemplate heldHeavy(tree.base() + QStringLiteral("/held-heavy.xml"), heavyBytes);
    picker->setLocalURL(heldHeavy.path());
    ASSERT_TRUE(testsupport::waitUntil([&] { return heldHeavy.taken(); }));
    picker->setLocalURL(light);
    heldHeavy.release();
    ASSERT_TRUE(settled(*picker));
    VraxPreviewJob::pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<QSize>{QSize(40, 30)});

    // Light first, heavy last: the light result arrives first and must neither
    // show nor end the busy state.
    shown.clear();
    picker->setLocalURL(heavy);
    EXPECT_TRUE(picker->isRenderingPreview());
    ASSERT_TRUE(settled(*picker));
    EXPECT_EQ(shown, std::vector<QSize>{QSize(5000, 5000)});
    HeldTemplate heldLight(tree.base() + QStringLiteral("/held-light.xml"), layout("40, 30", ""));
    HeldTemplate heldLast(tree.base() + QStringLiteral("/held-last.xml"), heavyBytes);
    picker->setLocalURL(heldLight.path());
    ASSERT_TRUE(testsupport::waitUntil([&] { return heldLight.taken(); }));
    busy.clear();
    picker->setLocalURL(heldLast.path());
    heldLight.release();
    // The light render is through and its answer handled while the newest is held.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return heldLast.taken() && VraxPreviewJob::pool().activeThreadCount() == 1; }));
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_TRUE(shown.size() == 1 && picker->isRenderingPreview() && busy.isEmpty());
    heldLast.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.size() == 2; }, std::chrono::seconds(60)));
    VraxPreviewJob::pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.back(), QSize(5000, 5000));
    EXPECT_FALSE(picker->isRenderingPreview());
    EXPECT_EQ(busy.count(), 1); // cleared once, by the newest render
}

} // namespace
