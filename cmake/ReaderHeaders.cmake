# Gives Target a header, PGReaderHeaders.h, that includes every header in PGraphicDir/readers,
# so that the registry (PGRegistry.cpp) names a new reader's class in one line and needs no
# include of its own. The list follows the folder: a new header is picked up at the next build.
function(tuikelo_reader_headers Target PGraphicDir)
  file(GLOB headers CONFIGURE_DEPENDS ${PGraphicDir}/readers/*.h)
  list(SORT headers)
  set(content "#pragma once\n// Made by cmake/ReaderHeaders.cmake from the headers in readers/.\n")
  foreach(header IN LISTS headers)
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${Target}_generated)
  file(CONFIGURE OUTPUT ${folder}/PGReaderHeaders.h CONTENT "${content}" @ONLY)
  target_include_directories(${Target} PRIVATE ${folder})
endfunction()
