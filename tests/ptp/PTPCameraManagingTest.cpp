/*
 * Checks small rules that the camera interface's value types keep: when two connection states are
 * equal, which manager ActivePTPCamera resolves to, and which fields decide whether two camera
 * items are equal.
 */
#include "ptp/PTPCameraManaging.h"
#include "support/FakeCameraManager.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(PTPConnectionStateTest, Equality)
{
    const PTPConnectionState states[] = {PTPConnectionState::error(u"A"_s), PTPConnectionState::disconnected(),
        PTPConnectionState::searching(), PTPConnectionState::connecting(), PTPConnectionState::connected()};
    // Compares every pair in both directions, so each of the five states equals itself and nothing
    // else.
    for (size_t i = 0; i < std::size(states); ++i) {
        for (size_t j = 0; j < std::size(states); ++j)
            EXPECT_EQ(states[i] == states[j], i == j) << i << "," << j;
    }
    EXPECT_EQ(PTPConnectionState::error(u"A"_s), PTPConnectionState::error(u"A"_s));
    EXPECT_NE(PTPConnectionState::error(u"A"_s), PTPConnectionState::error(u"B"_s));
    EXPECT_EQ(PTPConnectionState::error(u"A"_s).message(), u"A"_s);
}

TEST(ActivePTPCameraTest, AlwaysTheCanonManager)
{
    FakeCameraManager canon;
    for (const auto& state : {PTPConnectionState::connected(), PTPConnectionState::disconnected(),
             PTPConnectionState::searching(), PTPConnectionState::connecting(), PTPConnectionState::error(u"x"_s)}) {
        canon.state = state;
        // Compares addresses: the caller must get the same manager object back in every state,
        // including the error state.
        EXPECT_EQ(&ActivePTPCamera::resolve(canon), &canon);
    }
}

TEST(CameraItemTest, EqualByIdAndNewness)
{
    const CameraItem a{
        u"00020001-9191D602"_s, u"IMG_7520.JPG"_s, std::nullopt, true, {}, CameraFileRef{0x20001, 0x9191D602}};
    // A new name or a thumbnail arriving later leaves the item equal; clearing isNew does not.
    CameraItem renamed = a;
    renamed.name = u"other"_s;
    renamed.thumbnail = QImage(2, 2, QImage::Format_RGB32);
    EXPECT_EQ(a, renamed);
    CameraItem seen = a;
    seen.isNew = false;
    EXPECT_NE(a, seen);
}

} // namespace
