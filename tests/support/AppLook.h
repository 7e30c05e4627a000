#pragma once

#include "ui/common/AppStyle.h"

#include <gtest/gtest.h>

namespace uitest {

/// Every test of a program that includes this runs in the application's own
/// look (its style, focus ring and sheets), as the program shows its screens.
class AppLook final : public ::testing::Environment {
public:
    void SetUp() override { ui::installAppLook(); }
};

} // namespace uitest

/// Registers the look for the test program; put in one source file of it.
#define QUORVEX_TESTS_IN_APP_LOOK                                                                                      \
    namespace {                                                                                                        \
    [[maybe_unused]] ::testing::Environment* const quorvexAppLook                                                      \
        = ::testing::AddGlobalTestEnvironment(new uitest::AppLook);                                                    \
    }
