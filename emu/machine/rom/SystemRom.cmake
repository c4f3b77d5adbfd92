# Our own system ROM: sysrom.zq80asm assembled by tools/asmbuild during the
# build and embedded into emu_machine as a byte array (replacement_rom_images()).
# Sets SYSTEM_ROM_SOURCES for the library.
set(SYSROM_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/rom/sysrom.zq80asm)
set(SYSROM_CAS ${CMAKE_CURRENT_BINARY_DIR}/sysrom.cas)
set(SYSROM_CPP ${CMAKE_CURRENT_BINARY_DIR}/sysrom_image.cpp)
set(SYSROM_EMBED ${CMAKE_CURRENT_SOURCE_DIR}/rom/EmbedRom.cmake)

add_custom_command(OUTPUT ${SYSROM_CAS}
  COMMAND asmbuild --no-autorun -o ${SYSROM_CAS} ${SYSROM_SOURCE}
  DEPENDS asmbuild ${SYSROM_SOURCE}
  COMMENT "Assembling the system ROM"
  VERBATIM)
add_custom_command(OUTPUT ${SYSROM_CPP}
  COMMAND ${CMAKE_COMMAND} -DCAS=${SYSROM_CAS} -DOUT=${SYSROM_CPP} -P ${SYSROM_EMBED}
  DEPENDS ${SYSROM_CAS} ${SYSROM_EMBED}
  COMMENT "Embedding the system ROM"
  VERBATIM)

set(SYSTEM_ROM_SOURCES rom/replacement_rom.cpp ${SYSROM_CPP})
