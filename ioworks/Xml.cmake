# Xml of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries to
# ZB_IOWORKS_LIBS); tests declared in zb_ioworks_Xml_tests, which runs once
# zb_ioworks_core exists.
list(APPEND ZB_IOWORKS_SOURCES
  XmlDocument.cpp
  XmlElement.cpp
  XmlEntities.cpp
  XmlParser.cpp
  XmlPreprocessor.cpp
  XmlWriter.cpp
)

function(zb_ioworks_Xml_tests)
  zb_test(xml_tests
    SOURCES
      tests/XmlTestSupport.cpp
      tests/XmlDocumentTests.cpp
      tests/XmlParserTests.cpp
      tests/XmlWriterTests.cpp
      tests/XmlPreprocessorTests.cpp
      tests/XmlFuzz.cpp
      tests/XmlFuzzTests.cpp
    LIBS zb_ioworks_core)
  if(TARGET xml_tests)
    target_compile_definitions(xml_tests PRIVATE
      ZB_QOR_SO="$<TARGET_FILE:qor>"
      ZB_XML_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/xml")
    add_dependencies(xml_tests qor)
  endif()

  if(ZB_BENCHMARKS)
    find_package(EXPAT QUIET)
    if(TARGET EXPAT::EXPAT)
      set(expat EXPAT::EXPAT)
    else()
      set(expat expat)
    endif()
    zb_benchmark(xml_benchmark SOURCES tests/XmlBenchmark.cpp LIBS zb_ioworks_core ${expat})
  endif()
endfunction()
