# Archives of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries to
# ZB_IOWORKS_LIBS); tests declared in zb_ioworks_Archives_tests, which runs once
# zb_ioworks_core exists.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

list(APPEND ZB_IOWORKS_SOURCES
  ArchiveIncludeSource.cpp
  AutoArchive.cpp
  Compression.cpp
  DafArchive.cpp
  FolderArchive.cpp
  MemoryArchive.cpp
  MultiArchive.cpp
  ZipArchive.cpp
)
list(APPEND ZB_IOWORKS_LIBS ZLIB::ZLIB PkgConfig::MINIZIP)

function(zb_ioworks_Archives_tests)
  zb_test(archive_tests
    SOURCES
      tests/ArchiveTests.cpp
      tests/ArchiveIncludeSourceTests.cpp
      tests/ArchiveFuzz.cpp
      tests/CompressionTests.cpp
    LIBS zb_ioworks_core)
  if(ZB_TESTS)
    # DAF fixtures are made by the packer itself.
    target_compile_definitions(archive_tests PRIVATE ZB_DAFPACK="$<TARGET_FILE:zb2_dafpack>")
    add_dependencies(archive_tests zb2_dafpack)
  endif()
  zb_benchmark(archive_benchmark SOURCES tests/ArchiveBenchmark.cpp LIBS zb_ioworks_core)
endfunction()
