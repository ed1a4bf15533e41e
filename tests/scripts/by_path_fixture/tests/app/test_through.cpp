#include "app/ThroughTheRule.h"
#include "app/Reached.h"
// Names ReadSettings and Lock only as words: ReadSettings Lock main
TEST(Through, CallsTheSitesFunction) { EXPECT_TRUE(ReadSettings(QStringLiteral("x"))); }
TEST(Reached, CallsTheCaller) { Refresh(); }
