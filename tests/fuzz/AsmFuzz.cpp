// The assembler against damaged sources: every input ends with its errors
// counted, each with its message line, or with none and a CAS image that the
// emulator's loader takes as it is and that holds the program's bytes. It runs
// in a folder of its own holding one include file, so that include lines can
// find something.
#include <algorithm>
#include <memory>

#include "FuzzDriver.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/TempDir.h"

int main(int argc, char** argv) {
  tvc::test::TempDir dir;
  base::files::writeFile(dir.file("defs.zq80inc"),
                         fuzz::sourceFile("tests/asm/fixtures/e2e/defs.zq80inc"));
  const std::string sourcePath = dir.file("fuzz.zq80asm");

  fuzz::Target target;
  target.name = "asm";
  target.seeds = {
      fuzz::sourceFile("tests/asm/fixtures/e2e/main.zq80asm"),
      "#define SMALL\n#ifdef SMALL\n org 8000h\n#else\n org 4000h\n#endif\n"
      "#macro put(x,y)\n ld a,x\n ld b,y\n#endm\n put(10,20)\n put(1, 2)\n"
      "lbl: djnz lbl\n jp (ix)\n ld (iy+127),-128\n bit 7,(ix-1)\n",
      " org 0FFF0h\n phase 100h\nstart: ld hl,start+2*3-(1<<4)\n endphase\n"
      " memblock 8000h,10h\n db \"abc\",0,'x'\n endmb\n pstr \"hi\"\n cstr \"yo\"\n"
      " ds 20,0AAh\n dw $,$+1\n prgentry start\n end\n",
      "struct rec, a.w, b, c.w\nenum ONE, TWO, THREE\nlen = sizeof(rec)\n"
      " org 8000h\n ld de,len\n ld a,(ix+rec.c)\n ld a,THREE\n freemacro\n"
      "#pragma mblock\n incbin \"defs.zq80inc\"\n include \"defs.zq80inc\"\n twice(3)\n",
      " org 8000h\n@l1: ex af,af'\n exx\n im 2\n out (0feh),a\n in a,(c)\n"
      " rst 38h\n ld hl,(1234h)\n ld (hl),0FFh\n ret nz\n@l2: jr @l1\n endp\n"
      " genbinary\n genlist\n ld a,'\\'\n db 1,2,3,\\\n 4,5\n",
      // Enumeration members below zero in byte fields; offsets and jumps
      // past their range, near the top of memory; macro calls that warn and
      // write over each other.
      " enum DIR_L=-1, DIR_NONE, DIR_R\n org 8000h\n cp DIR_L\n ld a,DIR_L\n"
      " db DIR_L,DIR_R\n ld (ix+DIR_L),DIR_L\n enum A=-1, B=A+2\n sub B\n",
      " org 0FFF0h\n jr $+10h\n djnz $+10002h\n jr nz,FAR\n ld a,(ix+10005h)\n"
      " set 1,(iy-0FFFFh)\n ld (ix+0FFFFh),5\nFAR equ 10002h\n",
      "#macro put(v)\n db v\n#endm\n org 0\n put(300)\n put(1)\n org 0\n put(2)\n"
      " put(-129)\n db 256\n",
  };
  target.dictionary = {
      "#macro ",
      "#endm\n",
      "#define ",
      "#undef ",
      "#ifdef ",
      "#ifndef ",
      "#else\n",
      "#endif\n",
      "include \"defs.zq80inc\"\n",
      "incbin \"defs.zq80inc\"\n",
      " org ",
      " db ",
      " dw ",
      " ds ",
      " equ ",
      " endp\n",
      " phase ",
      " endphase\n",
      " memblock ",
      " endmb\n",
      "struct ",
      "enum ",
      " pstr ",
      " cstr ",
      " prgentry ",
      "sizeof(",
      "(ix+",
      "(iy-",
      "=-1",
      "0FFFFh",
      "10002h",
      "(hl)",
      "$",
      "@",
      ":",
      ",",
      "\"",
      "'",
      "\\\n",
      "\n",
      " ld a,",
      " jr ",
      " call ",
      "twice(",
      ")",
      "((((",
      "+",
      "-",
      "*",
      "/",
      "<<",
      ">>",
      "0FFFFh",
      "%1010",
  };
  target.one = [&](const std::string& input) {
    base::StringList lines;
    lines.setText(input);
    auto a = std::make_unique<z80asm>();
    a->Assemble(lines, sourcePath);
    if (a->ErrorCount > 0) {
      fuzz::expect(a->ErrorList.size() == static_cast<size_t>(a->ErrorCount),
                   "one message line for every error counted");
      for (const auto& e : a->ErrorList)
        fuzz::expect(e.Text.starts_with("Hiba!!  ") && e.Text.size() > 8, "an error without text");
      return;
    }
    fuzz::expect(a->ErrorList.empty(), "an error listed but not counted");
    std::vector<uint8_t> cas;
    fuzz::expect(a->WriteCas(cas), "no CAS image after an assembly without errors");
    const std::string problem = machine::cas_image_problem(cas, a->Origin);
    if (!problem.empty()) fuzz::fail("the loader refuses the CAS image: " + problem);
    const std::vector<uint8_t> program = a->ProgramBytes();
    fuzz::expect(std::equal(program.begin(), program.end(), cas.begin() + machine::CAS_HEADER_SIZE,
                            cas.end()),
                 "the CAS image holds other bytes than the program");
  };
  return fuzz::run(argc, argv, target);
}
