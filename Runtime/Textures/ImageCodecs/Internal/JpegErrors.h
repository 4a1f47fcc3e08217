// The error manager both JPEG codecs install: libjpeg's standard manager
// whose error exit prints the library's message and long-jumps back to the
// codec instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

inline void InstallJpegErrorManager(jpeg_common_struct& info, JpegErrorManager& manager)
{
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JpegErrorExit;
}
