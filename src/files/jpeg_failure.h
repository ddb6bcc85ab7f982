// libjpeg's errors as a jump back to the caller, and its warnings unsaid, for the places that read
// a JPEG's header or samples themselves.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void jump_back(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

// Warnings such as a premature end: whether the file was complete is the reader's judgement.
inline void ignore_message(j_common_ptr, int) {}

// Makes `failure` the decoder's error handler: an error jumps back to setjmp(failure.jump).
inline void jump_back_on_failure(jpeg_decompress_struct &info, JpegFailure &failure)
{
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jump_back;
    failure.manager.emit_message = ignore_message;
}
