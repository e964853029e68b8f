# Languages of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries
# to ZB_IOWORKS_LIBS); tests declared in zb_ioworks_Languages_tests, which runs
# once zb_ioworks_core exists.
list(APPEND ZB_IOWORKS_SOURCES
  LanguageServices.cpp
)

function(zb_ioworks_Languages_tests)
  # zb_qor_core gives the tests an error registry of their own.
  zb_test(language_tests
    SOURCES tests/LanguageServicesTests.cpp
    LIBS zb_ioworks_core zb_qor_core)
endfunction()
