# Prefs of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries to
# ZB_IOWORKS_LIBS); tests declared in zb_ioworks_Prefs_tests, which runs once
# zb_ioworks_core exists.
list(APPEND ZB_IOWORKS_SOURCES
  FileRegistry.cpp
  PreferenceSystem.cpp
  Prefs.cpp
)

function(zb_ioworks_Prefs_tests)
  zb_test(prefs_tests
    SOURCES
      tests/PrefsTestSupport.h
      tests/PrefsStoreTests.cpp
      tests/PrefsAccessorTests.cpp
      tests/FileRegistryTests.cpp
    LIBS zb_ioworks_core)
endfunction()
