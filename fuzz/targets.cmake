# The fuzz targets: every fuzz/<name>.cpp but the replay main, with seeds and
# kept crash files in fuzz/corpus/<name>/.
file(GLOB VANTILE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(VANTILE_FUZZ_TARGETS)
foreach(source IN LISTS VANTILE_FUZZ_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  if(NOT name STREQUAL "ReplayMain")
    list(APPEND VANTILE_FUZZ_TARGETS ${name})
  endif()
endforeach()
# Libraries a target needs beyond the engine core.
set(VANTILE_FUZZ_LIBS_wmf vantile_metafile_player)
set(VANTILE_FUZZ_LIBS_emf vantile_metafile_player)
if(COMMAND vantile_fuzz_target)
  foreach(target IN LISTS VANTILE_FUZZ_TARGETS)
    vantile_fuzz_target(${target})
  endforeach()
endif()
