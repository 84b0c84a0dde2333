# The allocator bench compiles against the headers of tcmalloc and mimalloc (it
# loads all three peers at run time). Without those headers it is left out of
# the build with a note; everything else builds as usual.
include(CheckIncludeFileCXX)
# Checked afresh at every configure, so headers installed later are found.
unset(HALVEX_HAVE_TCMALLOC_HEADER CACHE)
unset(HALVEX_HAVE_MIMALLOC_HEADER CACHE)
check_include_file_cxx(gperftools/tcmalloc.h HALVEX_HAVE_TCMALLOC_HEADER)
check_include_file_cxx(mimalloc.h HALVEX_HAVE_MIMALLOC_HEADER)

function(halvex_skip_bench_without_peer_allocators)
  if(TARGET bench_allocator AND NOT (HALVEX_HAVE_TCMALLOC_HEADER AND HALVEX_HAVE_MIMALLOC_HEADER))
    set_target_properties(bench_allocator PROPERTIES EXCLUDE_FROM_ALL TRUE)
    message(STATUS "tcmalloc or mimalloc headers not found: bench_allocator is not built "
                   "(scripts/setup.sh test installs the peer allocators)")
  endif()
endfunction()
