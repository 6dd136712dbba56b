// For tests that read the sample corpus (the build setting TSYE_CORPUS_DIR): when their files are
// missing the test is skipped, or fails when the build requires the corpus (TSYE_REQUIRE_CORPUS,
// on in CI). Used as a statement: `if (files.empty()) TSYE_CORPUS_MISSING() << "why";`
#pragma once

#include <gtest/gtest.h>

#ifndef TSYE_REQUIRE_CORPUS
#error "TSYE_REQUIRE_CORPUS is set for the test programs by tsye_add_tests"
#endif

#define TSYE_CORPUS_MISSING()                                                          \
  return GTEST_MESSAGE_("the sample corpus is missing",                                \
                        TSYE_REQUIRE_CORPUS ? ::testing::TestPartResult::kFatalFailure \
                                            : ::testing::TestPartResult::kSkip)
