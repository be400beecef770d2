// Whole files written so that a failure never harms what was there: the
// bytes go to a temporary file beside the target, reach the disk, and one
// rename puts them in place. A failed write leaves the old file as it was
// and no temporary behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The temporary file File_Write uses for a target.
std::string File_TemporaryFor(const std::string& path);

// Writes the bytes as the file at path. False, with the reason in the
// system's words ("No space left on device") in *why when given, on any
// failure.
bool File_Write(const std::string& path, std::span<const uint8_t> bytes, std::string* why = nullptr);

// File_Write, and on failure one line on standard error naming the file and
// the reason.
bool File_WriteReported(const std::string& path, std::span<const uint8_t> bytes);

// A write callback for stb's picture writers: appends each chunk to the
// std::vector<uint8_t> given as the context, so that a picture is whole in
// memory before File_Write puts it on the disk.
void File_AppendChunk(void* bytes, void* data, int size);
