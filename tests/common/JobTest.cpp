#include "common/Job.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace veskar;

// A job that throws ends as its action's failure, with the exception's text; one that
// returns hands over its result untouched.
TEST(Job, AThrownExceptionBecomesTheActionsFailure) {
    auto failure = [](std::string what) { return "failed: " + what; };
    Job<std::string> throws([](JobControl&) -> std::string { throw std::runtime_error("disk"); });
    EXPECT_EQ(takeOrFailure(throws, failure), "failed: disk");
    Job<std::string> throwsOther([](JobControl&) -> std::string { throw 7; });
    EXPECT_EQ(takeOrFailure(throwsOther, failure), "failed: unknown error");
    Job<std::string> works([](JobControl&) { return std::string("done"); });
    EXPECT_EQ(takeOrFailure(works, failure), "done");
}
