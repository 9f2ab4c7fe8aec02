# lumetra_add_tests(<name> [QT] [QPA <platform>] [LABELS <labels...> [LABEL_TESTS <regex>]] LIBS <libs...>)
# Builds every tests/*.cpp of the calling folder into one GoogleTest program, linked with the
# shared test kit (lumetra_testkit), and registers its cases with CTest. QT: a widget test program,
# linked with the Qt test kit (lumetra_qt_testkit: its QApplication and WaitFor). Tests run headless:
# offscreen Qt, SDL's dummy audio driver, and a private HOME and XDG folders under the build tree.
# LABELS gives the program's cases CTest labels (ctest -L <label>), or with LABEL_TESTS only the
# cases whose names (Suite.Case) match the regex; the target <label>_tests builds every program
# that carries the label. QPA gives Qt's platform with its options in place of plain offscreen (the
# offscreen platform with a screen of a given size: offscreen:configfile=<json>).
function(lumetra_add_tests name)
  cmake_parse_arguments(ARG "QT" "LABEL_TESTS;QPA" "LIBS;LABELS" ${ARGN})
  if(NOT ARG_QPA)
    set(ARG_QPA offscreen)
  endif()
  if(NOT LUMETRA_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumetra_testkit GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE lumetra_qt_testkit)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LUMETRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    LUMETRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(_home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(MAKE_DIRECTORY ${_home})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${LUMETRA_BIN_DIR}
    PROPERTIES TIMEOUT 600)
  # The environment is a list, which gtest_discover_tests would flatten into separate
  # properties; it is set on the discovered tests by a script CTest runs after discovery.
  set(_env "QT_QPA_PLATFORM=${ARG_QPA};SDL_AUDIODRIVER=dummy;HOME=${_home};XDG_CONFIG_HOME=${_home}/.config;XDG_DATA_HOME=${_home}/.local/share;XDG_CACHE_HOME=${_home}/.cache;XDG_RUNTIME_DIR=${_home}/run;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan.supp:second_deadlock_stack=1")
  set(_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${_env_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${_env}]==])\nendif()\n")
  if(ARG_LABELS)
    file(APPEND ${_env_script}
      "foreach(_t IN LISTS ${name}_TESTS)\n"
      "  if(_t MATCHES [==[${ARG_LABEL_TESTS}]==])\n"
      "    set_tests_properties(\"\${_t}\" PROPERTIES LABELS [==[${ARG_LABELS}]==])\n"
      "  endif()\n"
      "endforeach()\n")
    foreach(_label ${ARG_LABELS})
      if(NOT TARGET ${_label}_tests)
        add_custom_target(${_label}_tests)
      endif()
      add_dependencies(${_label}_tests ${name})
    endforeach()
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_script})
endfunction()

# lumetra_add_bench(<name> SOURCES <srcs...> LIBS <libs...>)
# A Google Benchmark program, linked with the shared test kit (lumetra_testkit).
function(lumetra_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LUMETRA_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumetra_testkit benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY LUMETRA_BENCHMARKS ${name})
endfunction()

# lumetra_add_fuzzer(<name> SOURCES <srcs...> LIBS <libs...>)
# Only built with -DLUMETRA_FUZZ=ON and clang.
function(lumetra_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LUMETRA_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# lumetra_library(<name> DIR <folders...> LIBS <public libs...>)
# A static library of every *.cpp directly inside the given folders (relative to the
# calling folder); an interface library while they have no sources yet.
function(lumetra_library name)
  cmake_parse_arguments(ARG "" "" "DIR;LIBS" ${ARGN})
  set(_srcs)
  foreach(_dir ${ARG_DIR})
    file(GLOB _dir_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp)
    list(APPEND _srcs ${_dir_srcs})
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# The time limit of a test run by a script on an X server: CTest's TIMEOUT, and the same number
# handed to the script (LUMETRA_TEST_TIMEOUT), whose waits on work that is alive end only near that
# limit (scripts/x11-test-lib.sh).
function(lumetra_script_test_limit name seconds)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds}
    ENVIRONMENT "LUMETRA_TEST_TIMEOUT=${seconds};ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
