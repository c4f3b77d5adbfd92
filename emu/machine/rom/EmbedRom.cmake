# cmake -DCAS=sysrom.cas -DOUT=sysrom_image.cpp -P EmbedRom.cmake
# The program bytes of the ROM's CAS file (after its 144-byte header; the
# source starts at C000h) become the array sysrom_image.
file(READ ${CAS} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2 - 144")
if(size LESS 1 OR size GREATER 16384)
  message(FATAL_ERROR "system ROM image of ${size} bytes: it must fit 16 KB")
endif()
string(SUBSTRING "${hex}" 288 -1 body)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${body}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from sysrom.zq80asm during the build.
#include <cstddef>
#include <cstdint>

namespace machine {
extern const uint8_t sysrom_image[];
extern const size_t sysrom_image_size;
const uint8_t sysrom_image[] = {
${body}};
const size_t sysrom_image_size = ${size};
}  // namespace machine
")
