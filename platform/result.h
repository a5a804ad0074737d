#pragma once
#include <cstdint>

// Result codes of the platform layer's device, sound and input operations:
// 0 is success, any other value a failure (positive values are success
// codes that callers still treat as failures, as the result check does).
namespace plat {
using result = int32_t;
constexpr result ok = 0;
constexpr result s_false = 1;
constexpr result e_fail = static_cast<result>(0x80004005u);
constexpr result e_notimpl = static_cast<result>(0x80004001u);
constexpr result e_outofmemory = static_cast<result>(0x8007000Eu);
constexpr result e_invalidarg = static_cast<result>(0x80070057u);
constexpr result err_device_lost = static_cast<result>(0x88760868u);
constexpr result err_device_not_reset = static_cast<result>(0x88760869u);
constexpr result err_not_available = static_cast<result>(0x8876086Au);
constexpr result err_invalid_call = static_cast<result>(0x8876086Cu);
constexpr result err_out_of_video_memory = static_cast<result>(0x8876017Cu);
constexpr result err_not_found = static_cast<result>(0x88760866u);
constexpr result err_more_data = static_cast<result>(0x88760867u);
constexpr result err_was_still_drawing = static_cast<result>(0x8876021Cu);

// The name of a result for the log ("Unknown" for codes of no name).
const char* result_name(result r);
}  // namespace plat
