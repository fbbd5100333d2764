#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>

namespace pellow::test {

// Names a parameterised case after its `name` field (or the text it is), so
// test output reads "Suite/Test.case/name"; other cases keep their index.
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param> &info) const
    {
        std::string name;
        if constexpr (requires { std::string(info.param.name); })
            name = std::string(info.param.name);
        else if constexpr (std::is_convertible_v<Param, std::string>)
            name = std::string(info.param);
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name.empty() ? std::to_string(info.index) : name;
    }
};

} // namespace pellow::test
