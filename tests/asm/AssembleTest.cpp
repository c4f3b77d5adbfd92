#include <gtest/gtest.h>

#include "AsmTestUtil.h"

using namespace tvc::test;

TEST(Assemble, SmallProgramWithForwardReferencesAndData) {
  auto a = assemble({"; test", "        org 4000h", "start:  ld a,5", "        ld hl,data",
                     "        call sub1", "loop:   djnz loop", "        jr start",
                     "sub1:   ld (ix+5),a", "        ld b,(iy-3)", "        ret",
                     "data:   db \"AB\",0,1,2", "        dw 1234h,start", "        ds 3,0FFh",
                     "x       equ 10", "y       equ x*2+1", "        ld a,y"});
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->Origin, 0x4000);
  EXPECT_EQ(bytesOf(*a), bytes({0x3E, 0x05, 0x21, 0x13, 0x40, 0xCD, 0x0C, 0x40, 0x10, 0xFE, 0x18,
                                0xF4, 0xDD, 0x77, 0x05, 0xFD, 0x46, 0xFD, 0xC9, 0x41, 0x42, 0x00,
                                0x01, 0x02, 0x34, 0x12, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x3E, 0x15}));
}
