/*
 * Checks a single result of ParseInt against 0, without any fixture.
 */
#include "core/uglobal.h"

#include <gtest/gtest.h>

TEST(ParseInt, Placeholder) { EXPECT_EQ(ParseInt(""), 0); }
