/*
 * Maps the platform layer's result codes to the short names the log prints, with one switch case
 * for each constant of result.h.
 */
#include "platform/result.h"

namespace plat {
const char* result_name(result r) {
    switch (r) {
    case ok: return "S_OK";
    case s_false: return "S_FALSE";
    case e_fail: return "E_FAIL";
    case e_notimpl: return "E_NOTIMPL";
    case e_outofmemory: return "E_OUTOFMEMORY";
    case e_invalidarg: return "E_INVALIDARG";
    case err_device_lost: return "DEVICELOST";
    case err_device_not_reset: return "DEVICENOTRESET";
    case err_not_available: return "NOTAVAILABLE";
    case err_invalid_call: return "INVALIDCALL";
    case err_out_of_video_memory: return "OUTOFVIDEOMEMORY";
    case err_not_found: return "NOTFOUND";
    case err_more_data: return "MOREDATA";
    case err_was_still_drawing: return "WASSTILLDRAWING";
    // Any value that is not one of the named constants falls here, as any positive code other than
    // 1 does.
    default: return "Unknown";
    }
}
}  // namespace plat
