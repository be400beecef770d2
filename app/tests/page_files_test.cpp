// The page as the Dizoda carries it: every staged file stored, and served
// back byte for byte with its type.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "page_files.h"
#include "shell_rules.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace dizoda {
namespace {

namespace fs = std::filesystem;

TEST(PageFiles, EveryStagedFileIsStoredAndDecodesToItsBytes) {
  // Paths are made relative to the staged folder and written with generic_string so they use '/'
  // separators, the same form as the stored paths.
  fs::path staged = testkit::build_dir() / "ui" / "page";
  std::vector<std::string> expected;
  for (const auto& entry : fs::recursive_directory_iterator(staged))
    if (entry.is_regular_file()) expected.push_back(fs::relative(entry.path(), staged).generic_string());
  // The directory walk has no set order, so the list is sorted before it is compared with the
  // stored one.
  std::ranges::sort(expected);

  auto files = stored_page_files();
  std::vector<std::string> stored;
  for (const auto& f : files) stored.emplace_back(f.path);
  ASSERT_EQ(stored, expected);  // sorted too, which the lookup relies on

  for (const auto& f : files) {
    auto bytes = decode_stored(f.stream, f.size);
    ASSERT_TRUE(bytes) << f.path << ": " << bytes.error();
    EXPECT_EQ(*bytes, testkit::read_file(staged / f.path)) << f.path;
    // Lookup must return the address of the entry in the stored list itself, not an equal copy.
    EXPECT_EQ(find_page_file(f.path), &f);
    // Every staged file must have an extension page_content_type knows; octet-stream is its
    // fallback, as README shows below.
    EXPECT_NE(page_content_type(f.path), "application/octet-stream") << f.path;
  }
  EXPECT_EQ(find_page_file("src/none.js"), nullptr);
  // An empty path is not found either.
  EXPECT_EQ(find_page_file(""), nullptr);
  EXPECT_TRUE(build_settings().has_value());
}

TEST(PageFiles, ABrokenOrMisSizedStreamIsAnError) {
  const StoredFile* index = find_page_file("index.html");
  ASSERT_NE(index, nullptr);
  // A size one short or one over both fail, so the decoded length must match exactly.
  EXPECT_FALSE(decode_stored(index->stream, index->size - 1));
  EXPECT_FALSE(decode_stored(index->stream, index->size + 1));
  std::vector<unsigned char> cut(index->stream.begin(), index->stream.begin() + index->stream.size() / 2);
  // The first half of the stream with the full size must also fail.
  EXPECT_FALSE(decode_stored(cut, index->size));
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(decode_stored(junk, 4));
}

TEST(PageFiles, ContentTypes) {
  EXPECT_EQ(page_content_type("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(page_content_type("src/main.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_content_type("style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(page_content_type("img/logo.svg"), "image/svg+xml");
  EXPECT_EQ(page_content_type("fonts/a.otf"), "font/otf");
  EXPECT_EQ(page_content_type("fonts/a.ttf"), "font/ttf");
  EXPECT_EQ(page_content_type("README"), "application/octet-stream");
}

}  // namespace
}  // namespace dizoda
