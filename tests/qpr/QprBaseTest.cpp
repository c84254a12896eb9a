#include <gtest/gtest.h>
#include "qpr/QprBase.h"
TEST(QprBase, Version) { EXPECT_EQ(QPR_GetVersion(), 0x01000003u); }
