#include <gtest/gtest.h>

#include "platform/crand.h"

// The C-runtime generator's published first outputs for the default seed 1.
TEST(CrtRand, MatchesTheClassicSequence) {
    crt::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(crt::rand(), e);
}

TEST(CrtRand, SeedRestartsAndGeneratorsAreIndependent) {
    crt::srand(7);
    int a = crt::rand();
    crt::generator g;
    g.seed(7);
    EXPECT_EQ(g.next(), a);
    crt::srand(7);
    EXPECT_EQ(crt::rand(), a);
    // Results stay within 0..32767 over a long run.
    crt::srand(12345);
    for (int i = 0; i < 100000; ++i) {
        int r = crt::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, crt::rand_max);
    }
}
