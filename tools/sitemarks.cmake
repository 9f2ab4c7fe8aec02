# The marks of the converter's video-site page (Resources/Sites/<site>.png).
lumetra_generator(sitemarkgen SOURCES sitemarkgen.cpp LIBS PkgConfig::LIBPNG PkgConfig::LIBJPEG)
set(_sitemarks_stamp ${CMAKE_BINARY_DIR}/tools/sitemarks.stamp)
add_custom_command(OUTPUT ${_sitemarks_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMETRA_BIN_DIR}/Resources/Sites
  COMMAND sitemarkgen ${LUMETRA_BIN_DIR}/Resources/Sites
  COMMAND ${CMAKE_COMMAND} -E touch ${_sitemarks_stamp}
  DEPENDS sitemarkgen
  COMMENT "Drawing the video-site marks")
add_custom_target(lumetra_site_marks ALL DEPENDS ${_sitemarks_stamp})
# The converter shows them (its window tests too, through the program).
if(TARGET vidorix)
  add_dependencies(vidorix lumetra_site_marks)
endif()
