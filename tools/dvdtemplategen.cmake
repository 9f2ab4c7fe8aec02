# The DVD menu templates the program ships (DVD/) and the template browser's "no menu" picture,
# drawn by the slide drawing at build time.
add_executable(dvdtemplategen dvdtemplategen.cpp)
target_link_libraries(dvdtemplategen PRIVATE lumetra_core lumetra_testkit)
set_property(TARGET dvdtemplategen PROPERTY RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_dvd_stamp ${CMAKE_BINARY_DIR}/tools/dvdtemplates.stamp)
add_custom_command(OUTPUT ${_dvd_stamp}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LUMETRA_DATA_DIR=${LUMETRA_BIN_DIR}/
          $<TARGET_FILE:dvdtemplategen> ${LUMETRA_BIN_DIR}/DVD ${LUMETRA_BIN_DIR}/Resources/NoMenu.png
  COMMAND ${CMAKE_COMMAND} -E touch ${_dvd_stamp}
  DEPENDS dvdtemplategen
  COMMENT "Drawing the DVD menu templates")
add_custom_target(lumetra_dvd_templates ALL DEPENDS ${_dvd_stamp})
# What shows or reads the shipped templates.
foreach(_t core_tests dvdmenu_tests dvdmenu_ui_tests dvd_tests converter_window_tests vidorix)
  if(TARGET ${_t})
    add_dependencies(${_t} lumetra_dvd_templates)
  endif()
endforeach()
