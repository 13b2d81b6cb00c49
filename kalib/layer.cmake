# The generic vector kernels are the engine's speed on every platform: their loops
# are written for the loop vectoriser, which -O2 runs only on loops whose trip count
# is a known multiple of the vector width. -O3 lets it handle any count (with a
# scalar tail) and check for overlapping arrays at run time. -ffp-contract=off from
# the top level still holds, so every result stays the same.
file(GLOB kalib_vector_kernels CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/math/Simd_Generic*.cpp)
set_source_files_properties(${kalib_vector_kernels} PROPERTIES COMPILE_OPTIONS "-O3")
