# Checks every #include "folder/..." under src/ against the layers the program
# is built in: a folder may include only itself and the folders below it.
# Run as a build step (cmake -DSOURCE_DIR=... -DSTAMP=... -P CheckLayers.cmake);
# any include against the order stops the build, naming the file and the line.

cmake_minimum_required(VERSION 3.25)

# What each folder may include, lowest layer first:
# platform <- image <- colour <- formats, resample, photo <- info, metafile
#          <- convert <- app (with its widgets, components), cli.
set(below_platform "")
set(below_image platform)
set(below_colour platform image)
set(below_formats ${below_colour} colour)
set(below_resample ${below_colour} colour)
set(below_photo ${below_colour} colour)
set(below_info ${below_formats} formats resample photo)
set(below_metafile ${below_formats} formats resample photo)
set(below_convert ${below_info} info metafile)
set(below_components ${below_convert} convert)
set(below_app ${below_components} components)
set(below_cli ${below_convert} convert)
set(folders platform image colour formats resample photo info metafile convert components app cli)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT folder IN_LIST folders)
    continue()
  endif()
  set(allowed ${folder} ${below_${folder}})
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" target "${included}")
    if(NOT included MATCHES "/" OR NOT target IN_LIST folders)
      string(APPEND faults "  src/${source}: \"${included}\" does not name a folder of src/\n")
    elseif(NOT target IN_LIST allowed)
      string(REPLACE ";" ", " list "${allowed}")
      string(APPEND faults "  src/${source}: \"${included}\": ${folder}/ may include only ${list}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers of src/:\n${faults}")
endif()
file(TOUCH "${STAMP}")
