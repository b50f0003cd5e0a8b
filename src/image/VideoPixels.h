#pragma once

#include <cstddef>
#include <cstdint>

// Pictures in the pixel formats video encoders take, made from RGB pictures (width x
// height x 3 bytes, top row first), so that ffmpeg hands them to the encoder as they are.
// rowStride, where given, is the distance in bytes from one row to the one below it: a
// picture as OpenGL reads it (bottom row first) is its last row with a negative stride.
// pixelBytes, where given, is 3 for RGB or 4 for RGBA, whose alpha is ignored.

// Bytes of a yuv420p picture: a full-size Y plane, then Cb and Cr at half size each way.
std::size_t yuv420Bytes(int width, int height);
// ITU-R BT.709 with limited range (Y 16-235, Cb and Cr 16-240), what H.264 and VP9 players
// assume for HD video; each chroma sample is the mean of its 2 x 2 block. Width and height
// are even.
void rgbToYuv420Bt709(const std::uint8_t* rgb, int width, int height, std::uint8_t* yuv);
void rgbToYuv420Bt709(const std::uint8_t* topRow, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* yuv,
                      int pixelBytes = 3);

// gbrp: the G, B and R planes one after the other, each full size. Lossless.
void rgbToGbrp(const std::uint8_t* rgb, int width, int height, std::uint8_t* planes);
void rgbToGbrp(const std::uint8_t* topRow, int width, int height, std::ptrdiff_t rowStride, std::uint8_t* planes,
               int pixelBytes = 3);
