/*
 * Checks that makerWebsiteLink puts the text it is given only into the query of a fixed http link,
 * so whatever that text holds, the scheme and host stay the same, the path stays empty and the
 * link stays valid.
 */
#include "core/MakerWebsite.h"

#include <gtest/gtest.h>

using namespace sentrovel;

TEST(MakerWebsite, OpensTheSiteInTheInterfaceLanguage) {
    EXPECT_EQ(makerWebsiteLink("lang=en").toString(), "http://www.morvena.com?lang=en");
    EXPECT_EQ(makerWebsiteLink("lang=de").toString(), "http://www.morvena.com?lang=de");
}

TEST(MakerWebsite, AnyLanguageTextStaysOnTheMakersSite) {
    for (const char* query :
         {"@evil.example/", "x#y", "/../other", "a b\r\nc", "lang=de&x=http://evil.example"}) {
        const QUrl link = makerWebsiteLink(query);
        EXPECT_TRUE(link.isValid()) << query;
        EXPECT_EQ(link.scheme(), "http") << query;
        EXPECT_EQ(link.host(), "www.morvena.com") << query;
        EXPECT_TRUE(link.path().isEmpty()) << query;
        EXPECT_TRUE(link.hasQuery()) << query;
    }
}
