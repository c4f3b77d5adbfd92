/*
 * Checks that values written through one Registry object can be read through a later one on the
 * same key, and that an unopenable file yields failed calls.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "base/Registry.h"

TEST(Registry, KeepsDwordsAndStringsUnderTheKeysFile) {
  tvc::test::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  {
    // Must come after the setenv, which puts the file in the temporary directory; the inner scope
    // destroys this object before the key is reopened.
    base::Registry reg("Software\\Emulators\\Vextrel");
    EXPECT_EQ(reg.fileName(), dir.path() + "/Emulators/Vextrel.ini");
    EXPECT_FALSE(reg.readDword("Model"));
    // The largest 32-bit value, 2^32 - 1, would not survive a signed conversion.
    EXPECT_TRUE(reg.writeDword("Model", 4294967295u));
    EXPECT_TRUE(reg.writeString("Cart", "/x y/cart.rom"));
  }
  base::Registry again("Software\\Emulators\\Vextrel");
  // Written as "Model": value names match regardless of case.
  EXPECT_EQ(again.readDword("model"), 4294967295u);
  EXPECT_EQ(again.readString("Cart"), "/x y/cart.rom");
  EXPECT_FALSE(again.readDword("Cart"));                       // not a number
  EXPECT_EQ(again.readDwordOrWrite("Model", 7), 4294967295u);  // stored value wins
  EXPECT_EQ(again.readDwordOrWrite("Zoom", 2), 2u);            // missing: default stored
  EXPECT_EQ(again.readDword("Zoom"), 2u);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, UnopenableKeyFailsQuietly) {
  // Even root cannot create directories under /proc.
  base::Registry reg("Software\\Emulators\\Vextrel", "/proc/none/Vextrel.ini");
  EXPECT_FALSE(reg.isOpen());
  EXPECT_FALSE(reg.writeDword("Model", 2));
  EXPECT_FALSE(reg.readDword("Model"));
}
