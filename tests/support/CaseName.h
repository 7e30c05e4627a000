#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testsupport {

/// A table case's sentence as a test name: letters and digits kept, spaces as '_'.
inline std::string caseName(const char* sentence)
{
    std::string name;
    for (const char* p = sentence; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
        else if (*p == ' ')
            name += '_';
    }
    return name;
}

/// For INSTANTIATE_TEST_SUITE_P over cases with a `name` sentence.
struct CaseNamer {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.name);
    }
};

} // namespace testsupport
