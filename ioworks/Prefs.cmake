# Prefs of ioworks: sources appended to ZB_IOWORKS_SOURCES (and libraries to
# ZB_IOWORKS_LIBS); tests declared in zb_ioworks_Prefs_tests, which runs once
# zb_ioworks_core exists.
list(APPEND ZB_IOWORKS_SOURCES
)

function(zb_ioworks_Prefs_tests)
endfunction()
