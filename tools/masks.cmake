# The 44 grey masks of the bitmap-mask transition (Resources/Masks/0.jpg .. 43.jpg).
lumetra_generator(maskgen SOURCES maskgen.cpp LIBS PkgConfig::LIBPNG PkgConfig::LIBJPEG)
set(_masks_stamp ${CMAKE_BINARY_DIR}/tools/masks.stamp)
add_custom_command(OUTPUT ${_masks_stamp}
  COMMAND maskgen ${LUMETRA_BIN_DIR}/Resources/Masks
  COMMAND ${CMAKE_COMMAND} -E touch ${_masks_stamp}
  DEPENDS maskgen
  COMMENT "Drawing the transition masks")
add_custom_target(lumetra_masks ALL DEPENDS ${_masks_stamp})
# The transition tests check the shipped masks; the others play mask transitions with them.
foreach(_t transitions_tests editor_tests settings_tests view_tests slideserver_tests converter_tests)
  if(TARGET ${_t})
    add_dependencies(${_t} lumetra_masks)
  endif()
endforeach()
