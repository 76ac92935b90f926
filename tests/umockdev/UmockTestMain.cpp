// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated-kernel suites run under umockdev's preload, which is loaded before the
// sanitizer's runtime; AddressSanitizer would refuse that order. Nothing of the preload is
// instrumented, so the order costs no checking of the project's code.

#include <gtest/gtest.h>

extern "C" const char* __asan_default_options() {
    return "verify_asan_link_order=0";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
