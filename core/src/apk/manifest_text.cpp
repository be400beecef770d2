// The plain-text form of the manifest, read with expat.
#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "apk/manifest.h"
#include "base/text.h"

namespace dizoda {

namespace {

// Separates a namespace URI from the local name in expat's names. 0x01 is
// not allowed anywhere in an XML 1.0 document, so no URI can hold it.
constexpr char kNamespaceSeparator = '\x01';

struct TextState {
  XML_Parser parser = nullptr;
  bool seen_root = false;
  bool doctype = false;
  ManifestInfo info;
};

void on_start(void* data, const XML_Char* /*name*/, const XML_Char** atts) {
  auto* state = static_cast<TextState*>(data);
  if (state->seen_root) return;
  state->seen_root = true;
  for (size_t i = 0; atts[i] != nullptr; i += 2) {
    const std::string_view name = atts[i];
    const size_t cut = name.find(kNamespaceSeparator);
    const std::string_view local = cut == std::string_view::npos ? name : name.substr(cut + 1);
    const bool android = cut != std::string_view::npos && name.substr(0, cut) == kAndroidNamespace;
    // The first attribute of each kind wins, in document order.
    if (local == "package" && !state->info.package) state->info.package = atts[i + 1];
    if (android && local == "versionName" && !state->info.version_name) state->info.version_name = atts[i + 1];
  }
}

// A document type declaration could declare entities; none is accepted.
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* state = static_cast<TextState*>(data);
  state->doctype = true;
  XML_StopParser(state->parser, XML_FALSE);
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::expected<ManifestInfo, std::string> parse_text_manifest(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto malformed = std::unexpected(std::string(manifest_text::kMalformed));
  if (utf8_lossy(text) != text) return malformed;

  // The encoding given here overrides whatever the XML declaration claims.
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
  if (!parser) return malformed;
  TextState state;
  state.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetStartElementHandler(parser.get(), on_start);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);

  size_t done = 0;
  do {
    const size_t piece = std::min<size_t>(text.size() - done, INT_MAX);
    const bool last = done + piece == text.size();
    if (XML_Parse(parser.get(), text.data() + done, static_cast<int>(piece), last) != XML_STATUS_OK) return malformed;
    done += piece;
  } while (done < text.size());
  if (state.doctype || !state.seen_root) return malformed;
  return std::move(state.info);
}

}  // namespace dizoda
