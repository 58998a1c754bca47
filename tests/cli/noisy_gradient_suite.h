#pragma once

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// A parameterised suite over one noisy 37 x 23 gradient, made once by ImageMagick as source.png in
// the suite's folder, which the cases write their BMP files from.
template <typename Param>
class NoisyGradientSuite : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite() {
        dir = new testing_support::TempDir;
        source = dir->File("source.png");
        const auto r = testing_support::RunCommand(
            "convert -size 37x23 gradient:red-blue -seed 7 -attenuate 0.6 +noise Gaussian " +
            testing_support::Quote(source));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() { delete dir; }
    static inline testing_support::TempDir* dir = nullptr;
    static inline std::string source;
};
