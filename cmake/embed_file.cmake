# Writes a C++ source that compiles a file into the program as a byte array.
# Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DHEADER=<include path>
#         -DFUNCTION=<qualified name> -P embed_file.cmake
# HEADER declares FUNCTION as returning Halvex::EmbeddedBytes
# (kit/gfx/embedded_font.h); the source defines it over the file's bytes.
foreach(var INPUT OUTPUT HEADER FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  # A zero-length array is not valid C++, and an empty asset is a mistake.
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
# 16 bytes (32 hex digits) a line.
string(LENGTH "${hex}" length)
math(EXPR last "${length} - 1")
set(bytes "")
foreach(offset RANGE 0 ${last} 32)
  string(SUBSTRING "${hex}" ${offset} 32 line)
  string(REGEX REPLACE "(..)" "0x\\1," line "${line}")
  string(APPEND bytes "  ${line}\n")
endforeach()
get_filename_component(name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by cmake/embed_file.cmake at build time; do not edit.
#include \"${HEADER}\"

namespace {
const unsigned char kBytes[] = {
${bytes}};
}  // namespace

Halvex::EmbeddedBytes ${FUNCTION}() { return {kBytes, sizeof(kBytes)}; }
")
# Only touch the output when it changes, so an unchanged asset recompiles nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
