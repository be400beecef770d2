/* stb's picture writer (PNG, BMP, JPG), in a unit of its own so that the
   sanitizer build can spare its JPEG bit packer alone. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
