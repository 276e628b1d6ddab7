# Every target of ours links vessa_options: language level and warnings live in one place.
add_library(vessa_options INTERFACE)
target_compile_features(vessa_options INTERFACE cxx_std_20)

# Warnings are errors where we control the compiler (the test command and CI turn this on); a packager with a newer
# compiler, which may warn about things ours does not, still gets a build.
option(VESSA_WERROR "Treat compiler warnings as errors" OFF)
target_compile_options(vessa_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast>
    $<$<AND:$<CXX_COMPILER_ID:GNU,Clang>,$<BOOL:${VESSA_WERROR}>>:-Werror>)

set(VESSA_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(VESSA_SANITIZE)
    target_compile_options(vessa_options INTERFACE -fsanitize=${VESSA_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(vessa_options INTERFACE -fsanitize=${VESSA_SANITIZE})
endif()
