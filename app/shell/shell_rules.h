// The Dizoda window's fixed settings and the rules by which the shell
// decides what the page may load, open and send. No GTK here, so that the
// rules can be checked on their own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizoda {

struct AppSettings {
  std::string product_name = "ZOQ-Native Dizoda";
  std::string version = "0.5.0";
  std::string identifier = "org.zoqnative.Dizoda";
  std::string window_label = "main";
  std::string page = "index.html";
  std::string title = "ZOQ-Native Dizoda";
  int width = 1040;
  int height = 700;
  int min_width = 900;
  int min_height = 640;
  bool decorated = false;  // the page draws its own title bar
  // Own origin only; inline styles; data: fonts and pictures.
  std::string content_policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
      "img-src 'self' data:; connect-src 'self'";
};

// The settings, checked against the stored page files: the page must be there.
std::expected<AppSettings, std::string> build_settings();

// The page is served as <kPageScheme>://<kPageHost>/<path>.
inline constexpr std::string_view kPageScheme = "zoq-dizoda";
inline constexpr std::string_view kPageHost = "app";

std::string page_uri(std::string_view path);

// The stored-file path that a URI of the page names ("" and "/" name
// index.html), or nothing when the URI is not one of the page's own.
std::optional<std::string> page_path_of(std::string_view uri);

bool is_page_uri(std::string_view uri);

enum class Navigation { Load, OpenOutside, Refuse };

struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;     // the page asked for a new window or tab
  bool link_click = false;     // a click with the primary button on a link
  bool ctrl_or_shift = false;  // held during that click
};

// Only the page's own files load in the window. A link clicked to open a new
// tab, or with Ctrl or Shift held, goes to the browser when its scheme is the
// web's, mail or telephone; everything else is refused.
Navigation navigation_verdict(const NavigationRequest& request);

// The three addresses the page's footer may open (the page's LINKS).
bool is_fixed_external_address(std::string_view url);

// Local paths of the file: URIs in a drop; other URIs are skipped.
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris);

}  // namespace dizoda
