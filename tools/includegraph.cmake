# includegraph: the include graph of the sources has no circle and no include running up the
# layers of tools/layers.txt.
lumetra_generator(includegraph SOURCES includegraph.cpp)
if(LUMETRA_TESTS)
  add_test(NAME include_graph COMMAND includegraph ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/layers.txt)
  # The check itself, on a small tree whose core includes a program's unit: that include, and only
  # that one, is refused.
  add_test(NAME include_graph_refuses_an_include_up_the_top_level
    COMMAND includegraph ${CMAKE_CURRENT_SOURCE_DIR}/tests/includegraph
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/includegraph/layers.txt)
  set_tests_properties(include_graph_refuses_an_include_up_the_top_level PROPERTIES PASS_REGULAR_EXPRESSION
    "^runs up: core/show/Writer includes editor/view/View\n4 units read, 1 faults\n$")
endif()
