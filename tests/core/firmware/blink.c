// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny Cortex-M firmware, built when the suite runs, so that the toolchain formats are
// tested on what a real toolchain writes: a vector table, a few functions, constant data in
// flash, initialised data stored in flash and copied to RAM, zeroed data (.bss) that no image
// may contain, and a block at a fixed place further up the flash, leaving a gap to fill.
#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

static const uint16_t kPattern[] = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F1E, 0x2D3C};
__attribute__((section(".config"), used)) const char kConfig[] = "TQ blink config v1";

uint32_t counter = 0x11223344;  // .data
uint8_t history[512];           // .bss

static volatile uint32_t* const kOutput = (volatile uint32_t*)0x40010C0C;

static void copy_data(void) {
    uint32_t* from = &_sidata;
    for (uint32_t* to = &_sdata; to < &_edata;) *to++ = *from++;
    for (uint32_t* to = &_sbss; to < &_ebss;) *to++ = 0;
}

static uint32_t step(uint32_t n) {
    history[n % sizeof history] = (uint8_t)n;
    return kPattern[n % (sizeof kPattern / sizeof kPattern[0])] ^ counter;
}

void Reset_Handler(void) {
    copy_data();
    for (uint32_t n = 0;; ++n) *kOutput = step(n);
}

void Default_Handler(void) {
    for (;;) {
    }
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[16])(void) = {
    (void (*)(void))&_estack, Reset_Handler, Default_Handler, Default_Handler,
    Default_Handler, Default_Handler, Default_Handler, 0, 0, 0, 0, Default_Handler,
    Default_Handler, 0, Default_Handler, Default_Handler,
};
