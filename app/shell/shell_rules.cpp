/*
 * Translates between page URIs and stored-file paths, decides what each navigation may do, checks
 * that the settings' page is among the stored files, and turns dropped file: URIs into local
 * paths. URIs are parsed with GLib's GUri, and scheme and host are compared after ASCII
 * lowercasing, so case never matters there. page_path_of is the one test behind is_page_uri, and
 * through it behind the Load verdict of navigation_verdict. The unique_ptr deleters below free
 * what GLib hands back.
 */
#include "shell_rules.h"

#include <algorithm>
#include <array>
#include <memory>

#include <glib.h>

#include "page_files.h"

namespace dizoda {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};

std::unique_ptr<GUri, UriDeleter> parse_uri(std::string_view uri) {
  std::string text(uri);
  // With G_URI_FLAGS_ENCODED the parts keep their percent escapes, so page_path_of unescapes the
  // path exactly once; text that does not parse gives a null pointer.
  return std::unique_ptr<GUri, UriDeleter>(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return out;
}

}  // namespace

// The defaults of AppSettings are checked as they stand; only a page missing from the stored files
// fails.
std::expected<AppSettings, std::string> build_settings() {
  AppSettings settings;
  if (find_page_file(settings.page) == nullptr)
    return std::unexpected("the page \"" + settings.page + "\" is not among the stored files");
  return settings;
}

std::string page_uri(std::string_view path) {
  return std::string(kPageScheme) + "://" + std::string(kPageHost) + "/" + std::string(path);
}

std::optional<std::string> page_path_of(std::string_view uri) {
  auto parsed = parse_uri(uri);
  if (!parsed) return std::nullopt;
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  if (scheme == nullptr || lower(scheme) != kPageScheme) return std::nullopt;
  if (host == nullptr || lower(host) != kPageHost || g_uri_get_port(parsed.get()) != -1) return std::nullopt;
  if (g_uri_get_userinfo(parsed.get()) != nullptr) return std::nullopt;
  GString_ path(g_uri_unescape_string(g_uri_get_path(parsed.get()), nullptr));
  if (!path) return std::nullopt;  // an escaped NUL or '/' inside a segment
  std::string_view p(path.get());
  while (p.starts_with('/')) p.remove_prefix(1);
  // After the leading slashes are stripped, "/" and "" both name index.html, and "//x" names "x".
  if (p.empty()) return std::string("index.html");
  return std::string(p);
}

bool is_page_uri(std::string_view uri) { return page_path_of(uri).has_value(); }

Navigation navigation_verdict(const NavigationRequest& request) {
  // A Ctrl-click on a page link is not loaded in place; it falls to the test below, where its own
  // scheme is not in the list, so it is refused.
  if (!request.new_window && !request.ctrl_or_shift && is_page_uri(request.uri)) return Navigation::Load;
  // A new-window request without a primary-button link click is refused even for https.
  if (request.link_click && (request.new_window || request.ctrl_or_shift)) {
    auto parsed = parse_uri(request.uri);
    const char* scheme = parsed ? g_uri_get_scheme(parsed.get()) : nullptr;
    static constexpr std::array<std::string_view, 4> kOutside{"http", "https", "mailto", "tel"};
    if (scheme != nullptr && std::ranges::find(kOutside, lower(scheme)) != kOutside.end())
      return Navigation::OpenOutside;
  }
  return Navigation::Refuse;
}

bool is_fixed_external_address(std::string_view url) {
  // Must match LINKS in ui/src/texts.js.
  static constexpr std::array<std::string_view, 3> kAddresses{
      "https://zoq-native.example.org/source",
      "https://zoq-native.example.org/chat-invite",
      "https://zoq-native.example.org/",
  };
  // The match is exact: a different case or a missing trailing slash does not match.
  return std::ranges::find(kAddresses, url) != kAddresses.end();
}

std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    char* host = nullptr;
    // g_filename_from_uri gives null for anything but a file: URI, and sets host only when the URI
    // names one; host_owner frees it on every path.
    GString_ path(g_filename_from_uri(uri.c_str(), &host, nullptr));
    GString_ host_owner(host);
    // A file on another machine has no path here.
    if (path && (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0)) paths.emplace_back(path.get());
  }
  return paths;
}

}  // namespace dizoda
