// composite PHOTO BACKGROUND OUT.png [--overlay OVERLAY] [--no-cutout]
//
// Cuts the subject out of a photo and composites it onto a template set's
// background (and overlay) with the default placement, through the
// compositing screen's own controller, and writes the composite as PNG.
// Exits 1 with one line on standard error when a picture cannot be read, the
// segmentation model is missing, compositing fails or the output cannot be
// written; 2 on wrong arguments.
#include "common/ToolSupport.h"
#include "compositing/CompositingController.h"
#include "compositing/PersonDetector.h"
#include "compositing/SegmentationModel.h"
#include "foundation/LargeBlocks.h"
#include "foundation/PngEncoder.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: composite PHOTO BACKGROUND OUT.png [--overlay OVERLAY] [--no-cutout]";

int fail(const QString& message, int code = 1)
{
    return ToolSupport::fail("composite", message, code);
}

} // namespace

int main(int argc, char** argv)
{
    LargeBlocks::returnToTheSystem();
    ToolSupport::prepare();
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    CompositingController::Options options;
    options.cutOut = !args.removeAll(QStringLiteral("--no-cutout"));
    QString overlayPath;
    if (const qsizetype at = args.indexOf(QStringLiteral("--overlay")); at >= 0) {
        if (at + 1 >= args.size())
            return fail(QString::fromLatin1(kUsage), 2);
        overlayPath = args.takeAt(at + 1);
        args.removeAt(at);
    }
    const bool unknownOption
        = std::any_of(args.cbegin(), args.cend(), [](const QString& a) { return a.startsWith(u'-'); });
    if (args.size() != 3 || unknownOption)
        return fail(QString::fromLatin1(kUsage), 2);
    const QString& photoPath = args.at(0);
    const QString& out = args.at(2);
    // The networks load while the pictures are read: a third of a second of every run.
    std::vector<std::jthread> loading;
    if (options.cutOut) {
        const QString model = SegmentationModel::defaultPath();
        loading.emplace_back([model] { (void)PersonDetector::shared(PersonDetector::pathBeside(model)); });
        loading.emplace_back([model] { (void)SegmentationModel::shared(SegmentationModel::posePathBeside(model)); });
    }

    const std::optional<QImage> background = ToolSupport::readPicture(args.at(1));
    if (!background)
        return fail(QStringLiteral("cannot read the background: ") + args.at(1));
    std::optional<QImage> overlay;
    if (!overlayPath.isEmpty() && !(overlay = ToolSupport::readPicture(overlayPath)))
        return fail(QStringLiteral("cannot read the overlay: ") + overlayPath);
    // The screen goes on with the whole photo when the model is missing; asked
    // to cut out, the tool says so instead.
    if (options.cutOut) {
        if (const auto model = SegmentationModel::shared(SegmentationModel::defaultPath()); !model)
            return fail(model.error());
    }

    CompositingTemplate set;
    set.subfolder = QStringLiteral("composite");
    // One picture serves both orientations.
    set.image = [&](const QString& key) -> std::optional<QImage> {
        return key.startsWith(QLatin1String("bg")) ? background : overlay;
    };
    CompositingController controller(std::move(options));
    std::optional<CompositingOutcome> outcome;
    QEventLoop loop;
    QObject::connect(&controller, &CompositingController::finished, &loop, [&](const CompositingOutcome& o) {
        outcome = o;
        loop.quit();
    });
    QObject::connect(&controller, &CompositingController::stageChanged, &loop, [&](CompositingController::Stage stage) {
        if (stage == CompositingController::Stage::ready || stage == CompositingController::Stage::failed)
            loop.quit();
    });
    controller.start(photoPath, set);
    if (controller.stage() != CompositingController::Stage::ready
        && controller.stage() != CompositingController::Stage::failed)
        loop.exec();
    if (controller.stage() == CompositingController::Stage::failed)
        return fail(photoPath + QStringLiteral(": ") + controller.errorMessage());
    controller.save();
    // The full-size composite is made off the GUI thread.
    if (!outcome)
        loop.exec();
    if (!outcome || !outcome->composite)
        return fail(photoPath + QStringLiteral(": no composite"));

    // Made on every core: Qt's writer took 1.5 of the tool's 3 s for a 24 MP composite.
    const std::optional<QByteArray> png = PngEncoder::encode(outcome->composite->image);
    if (!png)
        return fail(out + QStringLiteral(": cannot encode the composite"));
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit())
        return fail(out + QStringLiteral(": ") + file.errorString());
    return 0;
}
