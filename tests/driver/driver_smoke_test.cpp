/*
 * Passes once this test program compiles, links and starts; it checks nothing at run time.
 */
#include <gtest/gtest.h>

TEST(DriverSmoke, Builds) { SUCCEED(); }
