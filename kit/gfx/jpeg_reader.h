#pragma once
// The kit's JPEG reader, on libjpeg with its memory in the kit allocator.
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>

#include <cstddef>
#include <cstdint>

namespace Halvex {

// True when the bytes start like a JPEG file (a start-of-image marker followed
// by another marker).
bool isJpegSignature(const unsigned char* data, std::size_t size);

// Width and height from the first frame header of the JPEG held in `data`,
// without decoding anything. False when the bytes end before one appears or
// are not a JPEG.
bool readJpegSize(const unsigned char* data, std::size_t size, uint64_t& width, uint64_t& height);

// Decodes the baseline or progressive JPEG at the stream's position into a new
// RGB24 surface (grey and CMYK pictures are turned into RGB). The size is read
// from the frame header and checked against the image limits of png_reader.h
// before any pixel memory is taken; the decoder's own memory is capped too, and
// a progressive file may hold at most kMaxJpegScans scans. A file that ends
// before its last scan is refused rather than filled with grey.
// On failure: null, SDL's error text set, the stream back where it was.
SDL_Surface* readJpegSurface(SDL_IOStream* stream);

// Most scans a progressive JPEG may hold; a few bytes per scan would otherwise
// make a tiny file cost minutes of decoding.
constexpr int kMaxJpegScans = 256;

}  // namespace Halvex
