/*
 * The one program-wide generator that crt::srand seeds and crt::rand advances.
 */
#include "platform/crand.h"

namespace crt {
namespace {
generator program_generator;
}
void srand(uint32_t seed) { program_generator.seed(seed); }
int rand() { return program_generator.next(); }
}  // namespace crt
