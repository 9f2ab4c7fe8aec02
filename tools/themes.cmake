# Frame themes: three groups of three frames, each for 4:3 and 16:9.
lumetra_generator(themegen SOURCES themegen.cpp LIBS PkgConfig::LIBPNG PkgConfig::LIBJPEG)
set(_themes_stamp ${CMAKE_BINARY_DIR}/tools/themes.stamp)
add_custom_command(OUTPUT ${_themes_stamp}
  COMMAND themegen ${LUMETRA_BIN_DIR}/Themes
  COMMAND ${CMAKE_COMMAND} -E touch ${_themes_stamp}
  DEPENDS themegen
  COMMENT "Drawing the frame themes")
add_custom_target(lumetra_themes ALL DEPENDS ${_themes_stamp})

# The photo browser's folder picture.
lumetra_generator(foldericongen SOURCES foldericongen.cpp LIBS PkgConfig::LIBPNG PkgConfig::LIBJPEG)
add_custom_command(OUTPUT ${LUMETRA_BIN_DIR}/Resources/Dir.bmp
  COMMAND foldericongen ${LUMETRA_BIN_DIR}/Resources/Dir.bmp
  DEPENDS foldericongen
  COMMENT "Drawing the folder picture")
add_custom_target(lumetra_folder_picture ALL DEPENDS ${LUMETRA_BIN_DIR}/Resources/Dir.bmp)
# The core's tests check the shipped data; the others draw slides in the shipped themes and
# show the photo browser.
foreach(_t core_tests editor_tests settings_tests)
  if(TARGET ${_t})
    add_dependencies(${_t} lumetra_themes lumetra_folder_picture)
  endif()
endforeach()
foreach(_t slideeditor_tests view_tests slideserver_tests converter_tests converter_window_tests)
  if(TARGET ${_t})
    add_dependencies(${_t} lumetra_themes)
  endif()
endforeach()
