#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

/// A test run under each locale of kTestLocales, skipped where one is missing:
/// what is read from or written to files must not depend on the locale.
/// Instantiate with `::testing::ValuesIn(kTestLocales), localeName`.
class LocaleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_locale = std::make_unique<ScopedLocale>(GetParam());
        if (!m_locale->active())
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    }

private:
    std::unique_ptr<ScopedLocale> m_locale;
};

/// "C" or "German", for test names.
inline std::string localeName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param[0] == 'C' ? "C" : "German";
}

} // namespace testsupport
