# The demonstration pictures (Resources/A.JPG, B.JPG) and the transition thumbnails of the editor's
# browsers (Resources/Effects/Standard, Gradient, Dual), rendered by the transitions themselves.
lumetra_generator(effectthumbgen SOURCES effectthumbgen.cpp
  LIBS lumetra_transitions lumetra_transitions_testkit PkgConfig::LIBPNG PkgConfig::LIBJPEG)
# The generator runs the transitions library of this tree: link it the way that library was built.
get_directory_property(_thumb_link_options DIRECTORY ${CMAKE_SOURCE_DIR} LINK_OPTIONS)
set_property(TARGET effectthumbgen PROPERTY LINK_OPTIONS ${_thumb_link_options})
set(_thumbs_stamp ${CMAKE_BINARY_DIR}/tools/effectthumbs.stamp)
add_custom_command(OUTPUT ${_thumbs_stamp}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:effectthumbgen> ${LUMETRA_BIN_DIR}/Resources
  COMMAND ${CMAKE_COMMAND} -E touch ${_thumbs_stamp}
  DEPENDS effectthumbgen ${CMAKE_BINARY_DIR}/tools/masks.stamp
  COMMENT "Rendering the transition thumbnails")
add_custom_target(lumetra_effect_thumbs ALL DEPENDS ${_thumbs_stamp})
add_dependencies(lumetra_effect_thumbs lumetra_masks)
# The transition tests check the shipped thumbnails; the editor's browsers show them.
foreach(_t transitions_tests editor_tests settings_tests)
  if(TARGET ${_t})
    add_dependencies(${_t} lumetra_effect_thumbs)
  endif()
endforeach()
