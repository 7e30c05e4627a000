/*
 * Moves shots between three exclusive states and hands back whatever leaves. `stash` and `collect`
 * bring shots in, `present` is for the camera closing, and a burst of several then goes through
 * `pick` and `closePicker`. A shot passed in is either held or returned, not both.
 */
#include "workflow/HeldShots.h"

#include <utility>

QList<QImage> HeldShots::burstImages() const
{
    QList<QImage> images;
    if (const auto* burst = std::get_if<Burst>(&m_state)) {
        for (const Shot& shot : burst->shots)
            images.append(shot.image);
    }
    return images;
}

QStringList HeldShots::scratchPaths() const
{
    QStringList paths;
    const auto add = [&](const Shot& shot) {
        if (!shot.scratchPath.isEmpty())
            paths.append(shot.scratchPath);
    };
    if (const auto* stashed = std::get_if<Stashed>(&m_state))
        add(stashed->shot);
    if (const auto* burst = std::get_if<Burst>(&m_state)) {
        for (const Shot& shot : burst->shots)
            add(shot);
    }
    return paths;
}

std::vector<HeldShots::Release> HeldShots::releaseStash()
{
    std::vector<Release> released;
    if (auto* stashed = std::get_if<Stashed>(&m_state)) {
        released.push_back(Release{std::move(stashed->shot), stashed->subfolder});
        // Emptied only after the shot has been moved out, because `stashed` points into `m_state`.
        m_state = Empty{};
    }
    return released;
}

std::vector<HeldShots::Release> HeldShots::stash(Shot shot, const QString& subfolder)
{
    if (std::holds_alternative<Burst>(m_state))
        return {Release{std::move(shot), subfolder}};
    std::vector<Release> released = releaseStash();
    m_state = Stashed{std::move(shot), subfolder};
    return released;
}

std::vector<HeldShots::Release> HeldShots::collect(Shot shot, const QString& subfolder)
{
    // From here the state is empty or a burst, so the assignment below cannot overwrite a stashed
    // shot.
    std::vector<Release> released = releaseStash();
    if (auto* burst = std::get_if<Burst>(&m_state)) {
        burst->shots.push_back(std::move(shot));
        // The latest subfolder counts for the whole burst: shots collected under A and then B are
        // released under B.
        burst->subfolder = subfolder;
        return released;
    }
    Burst burst{{}, subfolder, std::nullopt};
    burst.shots.push_back(std::move(shot));
    m_state = std::move(burst);
    return released;
}

HeldShots::Presented HeldShots::present()
{
    if (auto* burst = std::get_if<Burst>(&m_state)) {
        if (burst->shots.size() > 1)
            return {std::nullopt, true};
        // `front` is valid because `collect` creates a burst with its first shot already in it.
        Release only{std::move(burst->shots.front()), burst->subfolder};
        m_state = Empty{};
        return {std::move(only), false};
    }
    std::vector<Release> released = releaseStash();
    if (released.empty())
        return {};
    return {std::move(released.front()), false};
}

bool HeldShots::pick(int index)
{
    auto* burst = std::get_if<Burst>(&m_state);
    // With three shots, 0 to 2 are accepted; -1 and 3 are refused and leave an earlier pick
    // standing.
    if (!burst || index < 0 || std::size_t(index) >= burst->shots.size())
        return false;
    burst->pick = std::size_t(index);
    return true;
}

HeldShots::Picked HeldShots::closePicker()
{
    auto* burst = std::get_if<Burst>(&m_state);
    if (!burst)
        return {};
    Burst closed = std::move(*burst);
    m_state = Empty{};
    Picked picked;
    for (std::size_t i = 0; i < closed.shots.size(); ++i) {
        // An unset pick equals no index, so closing without a choice puts the whole burst in
        // `dropped`. With three shots and pick 1, shot 1 goes on and shots 0 and 2 are dropped, in
        // that order.
        if (closed.pick == i)
            picked.pick = Release{std::move(closed.shots[i]), closed.subfolder};
        else
            picked.dropped.push_back(std::move(closed.shots[i]));
    }
    return picked;
}
