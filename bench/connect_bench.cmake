set(connect_bench_LIBS tavrin_app tavrin_uiwindows tavrin_sim)
set(connect_bench_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/QtBenchMain.cpp)
