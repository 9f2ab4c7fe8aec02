# includegraph: the include graph of the sources has no circle and no include running up the
# layers of tools/layers.txt.
lumetra_generator(includegraph SOURCES includegraph.cpp)
if(LUMETRA_TESTS)
  add_test(NAME include_graph COMMAND includegraph ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/layers.txt)
endif()
