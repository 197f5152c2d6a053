// The session owns the password: opened by the gate, changed only through itself (which
// stores the new one and keeps the one before in memory), wiped when it ends.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Session.h"
#include "credentials/Credentials.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;

TEST(Session, OwnsThePasswordThroughChangesUntilItEnds) {
  const test::ScopedConfigHome home;
  ASSERT_TRUE(EnsureConfigFile());
  ASSERT_TRUE(setpassword("first"));
  app::Session session;
  EXPECT_FALSE(session.isOpen());
  session.open("first");
  EXPECT_EQ(session.password(), "first");

  ASSERT_TRUE(session.changePassword("second"));
  EXPECT_EQ(session.password(), "second");
  EXPECT_TRUE(checkpassword("second"));
  ASSERT_EQ(session.previousPasswords().size(), 1u);
  EXPECT_EQ(session.previousPasswords()[0].view(), "first");

  session.end();
  EXPECT_FALSE(session.isOpen());
  EXPECT_TRUE(session.password().empty());
  EXPECT_TRUE(session.previousPasswords().empty());
}
