#include "picio.h"

#include <gtest/gtest.h>

#include <string>

TEST(Picio, ExtensionListsExistOnlyWhileStarted)
{
    EXPECT_EQ(IMG_GetExtensionList(1), nullptr);
    ASSERT_TRUE(IMG_Initialize());
    const std::string all = IMG_GetExtensionList(1);
    EXPECT_EQ(all.rfind("Image Files (", 0), 0u) << all;
    EXPECT_NE(all.find("*.png"), std::string::npos);
    EXPECT_NE(all.find("*.jpg"), std::string::npos);
    const std::string each = IMG_GetExtensionList(10);
    EXPECT_NE(each.find("PNG (*.png)|*.png|"), std::string::npos) << each;
    IMG_Terminate();
    EXPECT_EQ(IMG_GetExtensionList(1), nullptr);
}
