// What the window's shell lets the page load, open and receive.
#include <gtest/gtest.h>

#include "shell_rules.h"

namespace dizoda {
namespace {

// page_path_of accepts only the zoq-dizoda scheme with host app, in any letter case, drops the
// query and fragment, decodes percent escapes, strips extra leading slashes and takes an empty
// path as index.html; another host, a port, user info or an escaped NUL gives nullopt.
TEST(PagePath, NamesOnlyTheAppsOwnFiles) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"zoq-dizoda://app/index.html", "index.html"},
      {"zoq-dizoda://app/", "index.html"},
      {"zoq-dizoda://app", "index.html"},
      {"ZOQ-Dizoda://APP/src/main.js", "src/main.js"},
      {"zoq-dizoda://app/fonts/My%20Font.otf?v=2#x", "fonts/My Font.otf"},
      {"zoq-dizoda://app//style.css", "style.css"},
      {"zoq-dizoda://other/index.html", std::nullopt},
      {"zoq-dizoda://app:8080/index.html", std::nullopt},
      {"zoq-dizoda://user@app/index.html", std::nullopt},
      {"zoq-dizoda://app/a%00b", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"file:///index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"not a uri", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_path_of(c.uri), c.path) << c.uri;
  EXPECT_EQ(page_uri("index.html"), "zoq-dizoda://app/index.html");
}

TEST(Navigation, OnlyThePageLoadsAndClickedWebLinksGoOutside) {
  using enum Navigation;
  struct Case {
    NavigationRequest request;
    Navigation verdict;
  };
  // The three booleans after the address are given by position; the page's own address loads only
  // with all of them false, and a web, mail or phone address opens outside only when the second is
  // set together with the first or the third, which the inline notes tie to a click, while file,
  // javascript and data addresses are refused with any flags.
  const Case cases[] = {
      {{"zoq-dizoda://app/index.html"}, Load},
      {{"zoq-dizoda://app/index.html", true, true, false}, Refuse},  // no second window of the page
      {{"https://example.org/"}, Refuse},
      {{"https://example.org/", false, true, false}, Refuse},  // a plain click stays refused
      {{"https://example.org/", true, true, false}, OpenOutside},
      {{"https://example.org/", false, true, true}, OpenOutside},
      {{"http://example.org/", false, true, true}, OpenOutside},
      {{"mailto:someone@example.org", true, true, false}, OpenOutside},
      {{"tel:+100", false, true, true}, OpenOutside},
      {{"https://example.org/", true, false, false}, Refuse},  // window.open without a click
      {{"file:///etc/passwd", true, true, true}, Refuse},
      {{"javascript:alert(1)", true, true, true}, Refuse},
      {{"data:text/html,x", false, false, false}, Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_verdict(c.request), c.verdict) << c.request.uri;
}

TEST(ExternalAddresses, OnlyTheThreeFixedOnes) {
  EXPECT_TRUE(is_fixed_external_address("https://zoq-native.example.org/source"));
  EXPECT_TRUE(is_fixed_external_address("https://zoq-native.example.org/chat-invite"));
  EXPECT_TRUE(is_fixed_external_address("https://zoq-native.example.org/"));
  // Matching is on the exact text: a path with '..' is refused rather than resolved, and the bare
  // host without its trailing slash does not match.
  EXPECT_FALSE(is_fixed_external_address("https://zoq-native.example.org/source/../x"));
  EXPECT_FALSE(is_fixed_external_address("https://zoq-native.example.org"));
  EXPECT_FALSE(is_fixed_external_address("file:///bin/sh"));
}

TEST(DroppedUris, LocalFilesBecomePaths) {
  // Only file URIs with no host or localhost become paths, percent escapes decoded and input order
  // kept; other hosts, other schemes and unparsable text are dropped.
  EXPECT_EQ(paths_from_uris({"file:///tmp/My%20Game.apk", "file://localhost/tmp/b.apk", "file://elsewhere/c.apk",
                             "https://example.org/d.apk", "not a uri", "file:///tmp/%E2%82%AC.apk"}),
            (std::vector<std::string>{"/tmp/My Game.apk", "/tmp/b.apk", "/tmp/\xE2\x82\xAC.apk"}));
  EXPECT_TRUE(paths_from_uris({}).empty());
}

}  // namespace
}  // namespace dizoda
