# Skelvar2, the random number generator benchmark. Everything but the entry is
# the library skelvar2_core, so the tests and the benchmark run the same code.

# The measured loops call the kit's generators across a library boundary:
# link-time optimisation lets those draws inline into the loops. The kit
# compiles its generators as fat LTO objects (kit/tool/CMakeLists.txt), and
# skelvar2_core does the same so that ordinary links (the tests) still work.
function(skelvar2_link_time_optimise target)
  target_compile_options(${target} PRIVATE -flto=auto)
  target_link_options(${target} PRIVATE -flto=auto)
endfunction()

add_library(skelvar2_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/generator_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_result.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quality_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skelvar2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/throughput.cpp
)
target_include_directories(skelvar2_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(skelvar2_core PUBLIC halvex)
target_compile_options(skelvar2_core PRIVATE -flto=auto -ffat-lto-objects)
target_compile_definitions(skelvar2_core PUBLIC SKELVAR2_VERSION="${PROJECT_VERSION}")

add_executable(Skelvar2 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Skelvar2 PRIVATE skelvar2_core)
skelvar2_link_time_optimise(Skelvar2)
install(TARGETS Skelvar2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
