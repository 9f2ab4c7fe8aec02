# templategen: the shipped slide templates (data/Templates) with previews drawn by the slide
# drawing. Its output is committed; run it by hand after a change: templategen data/Templates
add_executable(templategen templategen.cpp)
target_link_libraries(templategen PRIVATE lumetra_core lumetra_testkit)
