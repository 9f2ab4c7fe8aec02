# langdump: the built-in language file (data/Lang/Russian.ini) and the checks that keep the
# shipped language files in step with the forms.
add_executable(langdump langdump.cpp)
target_link_libraries(langdump PRIVATE lumetra_core_ui lumetra_editor lumetra_converter_window lumetra_dvdmenu_ui
  lumetra_testkit)
if(LUMETRA_TESTS)
  add_test(NAME langdump_english_complete COMMAND langdump --check ${CMAKE_SOURCE_DIR}/data/Lang/English.ini)
  add_test(NAME langdump_russian_current COMMAND langdump --compare ${CMAKE_SOURCE_DIR}/data/Lang/Russian.ini)
  set_tests_properties(langdump_english_complete langdump_russian_current PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endif()
# The shipped language files against every registered form, and every form on a screen of 1024x768 (tests/).
lumetra_add_tests(language_tests QT QPA offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/tests/offscreen-1024x768.json
  LIBS lumetra_core_ui lumetra_editor lumetra_converter_window lumetra_dvdmenu_ui)
