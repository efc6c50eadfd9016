# The C libraries the picture library decodes with, by their pkg-config names, in one place:
# a reader over a new library adds its name here (and the library's -dev package to
# scripts/install-deps). The library (pgraphic/CMakeLists.txt) and the fuzz build
# (fuzz/CMakeLists.txt) both link through tuikelo_link_picture_libraries.
#   libjpeg, libpng, zlib        JPEG and PNG (Debian's libjpeg62-turbo and libpng16)
#   lcms2                        colour profiles of the pictures shown (Little CMS 2)
#   libwebp, libwebpdemux        WebP
#   libheif                      HEIF, HEIC and AVIF
#   libjxl                       JPEG XL
set(TUIKELO_PICTURE_LIBRARIES libjpeg libpng zlib lcms2 libwebp libwebpdemux libheif libjxl)

# Links Target with the libraries above, with Scope (PRIVATE or PUBLIC), and with threads.
function(tuikelo_link_picture_libraries Target Scope)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PICTURE_LIBRARIES REQUIRED IMPORTED_TARGET ${TUIKELO_PICTURE_LIBRARIES})
  target_link_libraries(${Target} PUBLIC Threads::Threads)
  target_link_libraries(${Target} ${Scope} PkgConfig::PICTURE_LIBRARIES)
endfunction()
