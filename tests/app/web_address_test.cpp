// The page's address as the command line of the web build.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "app/web_address.h"

namespace br {
namespace {

using Args = std::vector<std::string>;

// The question mark may be missing, empty parts between two & are skipped, and "report=" counts as
// plain "report". Values are decoded before they are passed on: %53 becomes S and + becomes a
// space.
TEST(WebAddress, TheRunChoosingOptionsBecomeTheCommandLineInTheirOrder) {
  struct Case {
    const char* query;
    Args args;
  } cases[] = {
      {"", {}},
      {"?", {}},
      {"?autoplay&seed=5&frames=3600&report", {"--autoplay", "--seed", "5", "--frames", "3600", "--report"}},
      {"headless&&scene=MultiPlayer&level=3", {"--headless", "--scene", "MultiPlayer", "--level", "3"}},
      {"?fixed-dt=0.02&report=", {"--fixed-dt", "0.02", "--report"}},
      {"?scene=Game%53cene", {"--scene", "GameScene"}},
      {"?scene=a+b", {"--scene", "a b"}},
  };
  for (const Case& c : cases) {
    std::string error;
    // The result is empty on a refusal, so it is asserted before it is dereferenced, with the
    // reason in the message.
    auto args = AddressArguments(c.query, error);
    ASSERT_TRUE(args) << c.query << ": " << error;
    EXPECT_EQ(*args, c.args) << c.query;
  }
}

// A refusal must quote the name as it was given, so "AUTOPLAY" also shows that names are matched
// by case. An option without a value is refused in both forms, "seed" and "seed=", and an escape
// both for wrong digits and for being cut short.
TEST(WebAddress, AnythingElseIsRefusedNamingIt) {
  struct Case {
    const char* query;
    const char* says;
  } cases[] = {
      // The page's files are not the address's to name.
      {"?data-dir=/data", "not \"data-dir\""},
      {"?autoplay&record=/data/x.brrec", "not \"record\""},
      {"?replay=run.brrec", "not \"replay\""},
      {"?screenshot=s.png", "not \"screenshot\""},
      {"?config=%2Fetc%2Fpasswd", "not \"config\""},
      {"?AUTOPLAY", "not \"AUTOPLAY\""},
      {"?report=yes", "report takes no value, not \"yes\""},
      {"?seed", "seed needs a value"},
      {"?seed=", "seed needs a value"},
      {"?scene=%zz", "broken %-escape"},
      {"?scene=abc%4", "broken %-escape"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AddressArguments(c.query, error)) << c.query;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.query << ": " << error;
  }
}

TEST(WebAddress, ValuesAreCheckedAsTheCommandLineChecksThem) {
  // The address only picks the options; their values go through the command line's own checks.
  for (const char* query : {"?frames=-1", "?seed=x", "?scene=..%2Fetc", "?fixed-dt=0"}) {
    std::string error;
    auto args = AddressArguments(query, error);
    // The address must be accepted first, with "..%2Fetc" decoded to "../etc"; only then does the
    // refusal below prove that ParseCommandLine checked the value.
    ASSERT_TRUE(args) << query << ": " << error;
    bool help = false;
    EXPECT_FALSE(ParseCommandLine(*args, error, help)) << query;
  }
}

}  // namespace
}  // namespace br
