# IniFiles of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries to
# ZB_IOWORKS_LIBS); tests declared in zb_ioworks_IniFiles_tests, which runs once
# zb_ioworks_core exists.
list(APPEND ZB_IOWORKS_SOURCES
  IniFile.cpp
)

function(zb_ioworks_IniFiles_tests)
  # zb_qor_core gives the tests an error registry of their own.
  zb_test(ini_tests
    SOURCES tests/IniFileTests.cpp
    LIBS zb_ioworks_core zb_qor_core)
endfunction()
