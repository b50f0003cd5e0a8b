#pragma once

// libjpeg's standard error manager with the jump buffer right behind it, shared by the
// decoder and the encoder of this folder; not part of the image contract.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Writes libjpeg's message to standard error and jumps back to the caller's jump point.
extern "C" void jpegErrorExit(j_common_ptr info);
