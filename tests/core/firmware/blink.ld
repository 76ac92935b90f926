/* SPDX-License-Identifier: GPL-3.0-or-later */
MEMORY {
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 8K
}
/* The block at a fixed place gets a segment of its own, as the flash between is no part of it. */
PHDRS {
  code PT_LOAD;
  config PT_LOAD;
  data PT_LOAD;
}
ENTRY(Reset_Handler)
_estack = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS {
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH :code
  .text : { *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH :code
  .config 0x08000800 : { KEEP(*(.config)) } > FLASH :config
  .data : { _sdata = .; *(.data*) . = ALIGN(4); _edata = .; } > RAM AT > FLASH :data
  _sidata = LOADADDR(.data);
  .bss (NOLOAD) : { _sbss = .; *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; } > RAM :data
  /DISCARD/ : { *(.ARM.exidx*) *(.comment) *(.ARM.attributes) }
}
