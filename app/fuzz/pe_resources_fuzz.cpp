// Any input either fails to parse or round-trips: the resources read back
// from the rewritten image are exactly the table that was written.
#include <cstdint>
#include <cstdlib>

#include "lib/pe_image.h"
#include "lib/pe_resources.h"

using namespace dizoda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = pe::PeImage::parse(std::vector<uint8_t>(data, data + size));
  if (!image) return 0;
  auto table = read_resources(*image);
  if (!table) return 0;
  (*table)[{kRtGroupIcon, uint32_t(1), uint32_t(kLangEnUs)}] = {0, {0, 0, 1, 0, 0, 0}};
  (*table)[{u"NAMED", uint32_t(7), uint32_t(0)}] = {1252, {1, 2, 3}};
  const uint32_t section_size = uint32_t(build_resource_section(*table, 0).size());
  auto rewritten = image->with_resource_section(section_size, [&](uint32_t rva) {
    return build_resource_section(*table, rva);
  });
  if (!rewritten) return 0;
  auto again = pe::PeImage::parse(std::move(*rewritten));
  if (!again) abort();
  auto back = read_resources(*again);
  if (!back || *back != *table) abort();
  return 0;
}
