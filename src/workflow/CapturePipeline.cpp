#include "workflow/CapturePipeline.h"

#include "compositing/CompositingController.h"
#include "foundation/Log.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <utility>

QString PendingComposite::photoPath() const
{
    return std::visit([](const auto& copy) { return copy.path; }, file);
}

QString PendingComposite::scratchPath() const
{
    const auto* camera = std::get_if<CameraCopy>(&file);
    return camera ? camera->path : QString();
}

QString PendingComposite::heldPath() const
{
    const auto* held = std::get_if<HeldCopy>(&file);
    return held ? held->path : QString();
}

CapturePipeline::CapturePipeline(Opener open)
    : m_open(std::move(open))
{
}

CapturePipeline::~CapturePipeline() = default;

CompositingController* CapturePipeline::compositing() const
{
    return m_showing ? m_showing->screen.get() : nullptr;
}

std::vector<PendingComposite> CapturePipeline::pendingComposites() const
{
    std::vector<PendingComposite> all;
    if (m_showing) {
        all.push_back(m_showing->composite);
        all.insert(all.end(), m_showing->behind.begin(), m_showing->behind.end());
    }
    return all;
}

QStringList CapturePipeline::scratchPaths() const
{
    QStringList paths = m_held.scratchPaths();
    for (const PendingComposite& composite : pendingComposites()) {
        if (const QString path = composite.scratchPath(); !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QString CapturePipeline::holdPhoto(const QImage& image)
{
    if (!m_holding)
        m_holding = std::make_unique<QTemporaryDir>();
    const QString path = m_holding->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jpg");
    QImageWriter writer(path, "jpg");
    writer.setQuality(95);
    if (!writer.write(image))
        Log::shared().error(
            "capture", QStringLiteral("could not keep the photo for compositing: ") + writer.errorString());
    return path;
}

bool CapturePipeline::enqueue(HeldShots::Shot shot, const QString& subfolder)
{
    PendingComposite pending;
    pending.id = QUuid::createUuid();
    pending.photo = shot.image;
    pending.subfolder = subfolder;
    pending.tag = std::move(shot.tag);
    if (shot.scratchPath.isEmpty())
        pending.file = PendingComposite::HeldCopy{holdPhoto(shot.image)};
    else
        pending.file = PendingComposite::CameraCopy{shot.scratchPath};
    if (m_showing) {
        m_showing->behind.push_back(std::move(pending));
        return false;
    }
    show(std::move(pending), {});
    return true;
}

std::optional<PendingComposite> CapturePipeline::finish()
{
    if (!m_showing)
        return std::nullopt;
    Showing done = std::exchange(m_showing, std::nullopt).value();
    // The screen's controller may still be on the stack of whoever showed it.
    if (done.screen)
        done.screen.release()->deleteLater();
    if (!done.behind.empty()) {
        PendingComposite next = std::move(done.behind.front());
        done.behind.pop_front();
        show(std::move(next), std::move(done.behind));
    }
    return std::move(done.composite);
}

void CapturePipeline::show(PendingComposite composite, std::deque<PendingComposite> behind)
{
    // The screen is made for the composite already in place: whoever it tells finds it on screen.
    m_showing.emplace(Showing{std::move(composite), nullptr, std::move(behind)});
    m_showing->screen = m_open(m_showing->composite);
}
